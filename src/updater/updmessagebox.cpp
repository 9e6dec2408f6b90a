/*
 * Shows one modal box per message, or hands the message to the hook when one is set; the hook
 * lives in a function-local static that both functions share.
 */
#include "updmessagebox.h"
#include "updatetexts.h"

#include <QMessageBox>

namespace {
TUpdMessageHook& Hook() {
    static TUpdMessageHook hook;
    return hook;
}
} // namespace

void SetUpdMessageHook(TUpdMessageHook hook) {
    Hook() = std::move(hook);
}

void ShowUpdMessage(QWidget* parent, TUpdBoxIcon icon, const QString& text) {
    // An empty std::function tests false, so setting an empty hook brings the real boxes back.
    if (Hook()) {
        Hook()(icon, text);
        return;
    }
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
    case TUpdBoxIcon::None:
        break;
    case TUpdBoxIcon::Information:
        qicon = QMessageBox::Information;
        break;
    case TUpdBoxIcon::Warning:
        qicon = QMessageBox::Warning;
        break;
    case TUpdBoxIcon::Error:
        qicon = QMessageBox::Critical;
        break;
    }
    // The boxes have no caption of their own: they carry the updater's.
    QMessageBox box(qicon, kUpdateCaption, text, QMessageBox::Ok, parent);
    box.exec();
}
