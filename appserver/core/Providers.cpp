/*
 * Holds the fixed table of providers and looks them up by name. The table is built once, on the
 * first call of Standard, and is constant afterwards, so the pointers Find returns stay valid.
 */
#include "appserver/core/Providers.h"

namespace brivel::appserver {

const Providers& Providers::Standard() {
  static const Providers providers = [] {
    Providers p;
    p.providers_ = {
        {"SPrvdrGnLgpav", "GN_LGPAV", true}, {"SPrvdrGnWebse", "GN_WEBSE", false},
        {"DtsGnEmpre", "GN_EMPRE", false},   {"DtsPGnUempr", "GN_UEMPR", false},
        {"DtsPTemporal", "", false},         {"DtsPExpExcel", "", true},
        {"DtsPGnNotas", "GN_NOTAS", false},  {"DtsPExiste", "", true},
        {"DtsPGnUsuar", "GN_USUAR", false},  {"DtsPGnConot", "GN_CONOT", false},
        {"DtsPGnNfile", "GN_NFILE", false},  {"DtsPDRepo", "GN_DREPO", false},
        {"DtsPCWord", "GN_CWORD", false},    {"DtsPGnDgraf", "GN_DGRAF", false},
    };
    return p;
  }();
  return providers;
}

// A linear, case-sensitive search, which is enough for so short a list.
const ProviderDef* Providers::Find(const QString& name) const {
  for (const ProviderDef& p : providers_) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

}  // namespace brivel::appserver
