// The library's one entry point: the descriptor of its one plug-in.
#include "KadriloOld.h"

#include <vamp-sdk/PluginAdapter.h>

namespace {

Vamp::PluginAdapter<KadriloOld> adapter;

}  // namespace

extern "C" VampPluginDescriptor const* vampGetPluginDescriptor(unsigned int version, unsigned int index) {
    if (version < 1 || index != 0)
        return nullptr;
    return adapter.getDescriptor();
}
