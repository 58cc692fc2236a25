/*
 * Keeps one device name per link in the user's settings, each link under its own key; an unset one
 * reads as an empty string.
 */
#include "rememberedports.h"

#include <QSettings>

namespace {

const char *keyOf(PanelLink link)
{
    return link == PanelLink::Bmc ? "ports/bmc" : "ports/cpld";
}

} // namespace

QString rememberedPort(PanelLink link)
{
    return QSettings("fixturepanel", "ports").value(keyOf(link)).toString();
}

void rememberPort(PanelLink link, const QString &device)
{
    QSettings settings("fixturepanel", "ports");
    if (settings.value(keyOf(link)).toString() != device)
        settings.setValue(keyOf(link), device);
}
