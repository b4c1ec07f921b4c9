// The chart module's entry: the one symbol the module shows (the link keeps
// the rest of it, and of the libraries linked in, to itself).
#include "history/form_history.h"

extern "C" __attribute__((visibility("default"))) QWidget* co2_make_history_window_v1(const co2::HistoryParts* parts)
{
    return new co2::TFormHistory(*parts);
}
