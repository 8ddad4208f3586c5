/*
 * Checks three environment variables for a graphical display and supplies the two-language text
 * printed when none is set.
 */
#include "display.h"

#include <cstdlib>

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    // An empty value counts as unset.
    return value != nullptr && *value != '\0';
}

} // namespace

bool hasDisplay()
{
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

const char* noDisplayMessage()
{
    return "没有图形显示，Tavrelbook 无法启动：请在桌面上启动它。\n"
           "No display: Tavrelbook needs a graphical desktop (DISPLAY or WAYLAND_DISPLAY is not set).\n";
}
