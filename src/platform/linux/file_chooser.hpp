// Shows a GTK file chooser and answers its choice once: the local path chosen, or nothing when it is cancelled,
// closed or names a file without a local path.
#pragma once

#include <gtk/gtk.h>

#include "platform/dialogs.hpp"

namespace orlavinth::platform {

// Takes over the reference `dialog` was created with. Main thread.
void run_file_chooser(GtkFileChooserNative* dialog, DialogDone done);

}  // namespace orlavinth::platform
