// Printing in the core's call table.
#include "print/services.h"

#include "core/services.h"
#include "print/print_dialog.h"

namespace vok {

void wirePrintServices() { coreServices().printDialog = printDialog; }

} // namespace vok
