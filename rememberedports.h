#pragma once

#include <QString>

// The last device each link opened, kept per user in Qt's settings
// (~/.config/fixturepanel/ports.conf), so that the port box offers them at the next start.
enum class PanelLink { Bmc, Cpld };

QString rememberedPort(PanelLink link);
void rememberPort(PanelLink link, const QString &device);
