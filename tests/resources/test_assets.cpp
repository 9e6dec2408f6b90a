#include "common/testmain.h"

#include "pimoresources.h"

#include <QAudioOutput>
#include <QDir>
#include <QIcon>
#include <QMediaPlayer>
#include <QSvgRenderer>

namespace {

// The note menu's actions that show an icon.
const char* const kMenuIcons[] = {"actAddNewNote", "actDelNote",  "actSetTransValue",
                                  "actSetFont",    "actSetColor", "actBgColor",
                                  "actSetupAlert", "actFeedBack", "actClose"};

// The alarm sounds by file name, as the reminder dialogs store and play them.
const char* const kSounds[] = {
    "Alarm sound", "Vireo call",       "Cricket call",      "Meow",
    "Sea gull",    "The stream water", "School bell rings", "Electronic alarm"};

int VisiblePixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) >= 128) ++n;
    return n;
}

} // namespace

class TestAssets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitPimoResources(); }

    void menuIcons_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : kMenuIcons)
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void menuIcons() {
        QFETCH(QString, name);
        // Qt's SVG reader warns about every element or attribute it cannot draw.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
        QVERIFY2(QFile::exists(path), qPrintable(path + " is not in the resources"));
        QSvgRenderer svg(path);
        QVERIFY(svg.isValid());
        QCOMPARE(svg.viewBoxF(), QRectF(0, 0, 16, 16));

        // Drawn the way a menu draws it: through QIcon and the SVG icon engine.
        const QIcon icon(path);
        for (int size : {16, 32}) {
            const QImage img = icon.pixmap(QSize(size, size)).toImage();
            QCOMPARE(img.size(), QSize(size, size));
            // A real picture, not a speck and not a filled square.
            const int visible = VisiblePixels(img);
            QVERIFY2(visible >= size * size / 6, qPrintable(QString::number(visible)));
            QVERIFY2(visible <= size * size * 3 / 4, qPrintable(QString::number(visible)));
            // No background: the corners stay clear on any menu colour.
            for (QPoint c : {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1),
                             QPoint(size - 1, size - 1)})
                QCOMPARE(qAlpha(img.pixel(c)), 0);
        }
    }

    // Every icon file in the source tree is in the resources, and nothing else is.
    void resourcesMatchIconFolder() {
        const QStringList onDisk =
            QDir(PimoTest::SourceDir() + QStringLiteral("/resources/icons"))
                .entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
        const QStringList inResources =
            QDir(QStringLiteral(":/icons")).entryList(QDir::Files, QDir::Name);
        QVERIFY(!onDisk.isEmpty());
        QCOMPARE(inResources, onDisk);
    }

    void alarmSounds_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : kSounds)
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // Each sound lies in bin/sound beside the program and plays to its end in
    // the player the alert window uses (which repeats it on that end), lasting
    // one to three seconds. The player knows the length once it plays.
    void alarmSounds() {
        QFETCH(QString, name);
        const QString file = QStringLiteral(PIMO_BIN_DIR "/sound/") + name + QStringLiteral(".mp3");
        QVERIFY2(QFileInfo(file).isFile(), qPrintable(file + " is missing"));
        QVERIFY(QFileInfo(file).size() <= 16 * 1024);

        QMediaPlayer player;
        QAudioOutput output;
        player.setAudioOutput(&output);
        player.setSource(QUrl::fromLocalFile(file));
        QTRY_VERIFY_WITH_TIMEOUT(player.mediaStatus() == QMediaPlayer::LoadedMedia ||
                                     player.mediaStatus() == QMediaPlayer::InvalidMedia,
                                 10000);
        QCOMPARE(player.mediaStatus(), QMediaPlayer::LoadedMedia);
        QVERIFY(player.hasAudio());
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(player.duration() > 0, 10000);
        QVERIFY2(player.duration() >= 1000 && player.duration() <= 3000,
                 qPrintable(QString::number(player.duration())));
        QTRY_COMPARE_WITH_TIMEOUT(player.mediaStatus(), QMediaPlayer::EndOfMedia, 15000);
        QCOMPARE(player.error(), QMediaPlayer::NoError);
    }
};

PIMO_TEST_MAIN(TestAssets)
#include "test_assets.moc"
