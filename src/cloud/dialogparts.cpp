/*
 * Helpers shared by the account, feedback and about dialogs. They draw the program's picture,
 * build link-like labels, and place dialogs and report save failures. The link labels ignore their
 * link address: MakeLinkLabel wires activation to a callback, and SetLinkText supplies the styled
 * anchor text.
 */
#include "dialogparts.h"

#include "core/globals.h"
#include "core/messagebox.h"
#include "core/noteoptions.h"
#include "core/screen.h"
#include "i18n/languageobject.h"

#include <QPainter>

QPixmap PimoPicture(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel border on pixel centres. For size 48 the corners
    // round by 6 and the strip is 12 high. Three pen-3 lines sit at y 21.6, 29.76 and 37.92, and
    // the last one ends at 26.4 instead of 38.4.
    const QRectF r(0.5, 0.5, size - 1.0, size - 1.0);
    p.setPen(QColor(0xB8, 0x9A, 0x10));
    p.setBrush(QColor(0xFE, 0xEA, 0x3E));
    p.drawRoundedRect(r, size / 8.0, size / 8.0);
    p.fillRect(QRectF(1, 1, size - 2, size / 4.0), QColor(0xF0, 0xC8, 0x20));
    p.setPen(QPen(QColor(0x80, 0x6A, 0x10), qMax(1.0, size / 16.0)));
    for (int i = 0; i < 3; ++i) {
        const double y = size * (0.45 + i * 0.17);
        p.drawLine(QPointF(size * 0.2, y), QPointF(size * (i == 2 ? 0.55 : 0.8), y));
    }
    return pm;
}

QLabel* MakeLinkLabel(QWidget* parent, std::function<void()> clicked) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setFocusPolicy(Qt::TabFocus);
    label->setCursor(Qt::PointingHandCursor);
    // The label is the connection's context, so the callback ends with the label; the link text
    // passed to the slot is ignored.
    QObject::connect(label, &QLabel::linkActivated, label,
                     [clicked = std::move(clicked)](const QString&) { clicked(); });
    return label;
}

void SetLinkText(QLabel* label, const QString& text, const QColor& color) {
    const QString style =
        color.isValid() ? QStringLiteral(" style=\"color:%1\"").arg(color.name()) : QString();
    // The address is never shown or followed: the click handler decides.
    label->setText(QStringLiteral("<a href=\"#\"%1>%2</a>").arg(style, text.toHtmlEscaped()));
    label->adjustSize();
}

void MarkRequired(QLabel* label) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0xD0, 0x10, 0x10));
    label->setPalette(pal);
}

void CenterOnScreen(QWidget* window) {
    const QRect screen = Screen::Bounds();
    window->move(screen.x() + (screen.width() - window->width()) / 2,
                 screen.y() + (screen.height() - window->height()) / 2);
}

void WarningBox(QWidget* parent, const QString& title, const QString& text) {
    MsgBox::Show(parent, QMessageBox::Warning, title, text);
}

bool SaveSettingsOrReport(QWidget* parent) {
    // False without any message when no options are loaded or no DataPath is set.
    if (!NoteOptions || DataPath.isEmpty()) return false;
    QString error;
    if (NoteOptions->SaveToFile(DataPath + QStringLiteral("config.ini"), &error)) return true;
    // The built-in English pattern is used when no language is loaded.
    const QString pattern = LanguageObject ? LanguageObject->ErrorssettingsSaveFailed()
                                           : QStringLiteral("Pimo Note could not save its "
                                                            "settings. Reason: %s");
    MsgBox::Error(parent, FormatLangText(pattern, error));
    return false;
}
