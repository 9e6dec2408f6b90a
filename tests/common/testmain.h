#pragma once
// Entry point of every test program: each run gets its own temporary
// XDG data, config and runtime folders and the headless platform, so no test
// sees the user's notes, settings or another test's files.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace PimoTest {

inline QTemporaryDir& Root() {
    static QTemporaryDir dir;
    return dir;
}

inline void PrepareEnvironment() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString root = Root().path();
    for (const char* sub : {"data", "config", "runtime", "home"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + "/runtime"));
    QFile::setPermissions(root + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Folder of the source tree's shipped files (languages/, sound/).
inline QString SourceDir() {
    return QStringLiteral(PIMO_SOURCE_DIR);
}

} // namespace PimoTest

#define PIMO_TEST_MAIN(TestObject)                                                                 \
    int main(int argc, char** argv) {                                                              \
        PimoTest::PrepareEnvironment();                                                            \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
