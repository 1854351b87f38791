// Entry points whose implementations are still to come refuse every call.
#include "pntg/filter_api.h"

extern "C" int32_t PNTG_STDCALL fltLoad(LoadParams*) { return ERR_INV_PARAM; }
