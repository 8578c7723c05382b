/*
 * Casts a QWidget pointer to an untyped handle and back, without owning it.
 */
#include "window_handle.h"

namespace marlix {

WindowHandle HandleOf(QWidget* widget) { return static_cast<const void*>(widget); }

QWidget* WidgetOf(WindowHandle handle) {
  return static_cast<QWidget*>(const_cast<void*>(handle));
}

}  // namespace marlix
