#pragma once
// The updater's message boxes. Tests take every box through a hook instead of
// showing it, so that no test waits for a click.

#include <QString>
#include <functional>

class QWidget;

enum class TUpdBoxIcon { None, Information, Warning, Error };

void ShowUpdMessage(QWidget* parent, TUpdBoxIcon icon, const QString& text);

using TUpdMessageHook = std::function<void(TUpdBoxIcon icon, const QString& text)>;
// While a hook is set, boxes go to it and are not shown. An empty hook ends that.
void SetUpdMessageHook(TUpdMessageHook hook);
