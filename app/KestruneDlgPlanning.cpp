#include "app/KestruneDlg.h"

// Planning comes with coordinate entry and the tile list.
bool CKestruneDlg::PlanFetch() {
    return false;
}
