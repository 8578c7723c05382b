#pragma once
// Widgets as the core's window handles, for the owners of message boxes and help.

#include "desktop_services.h"

class QWidget;

namespace marlix {

/** The handle of a widget for the core's message boxes. */
WindowHandle HandleOf(QWidget* widget);
/** The widget behind a handle that HandleOf made; nullptr for none. */
QWidget* WidgetOf(WindowHandle handle);

}  // namespace marlix
