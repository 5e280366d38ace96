// The entry point of the local socket's module.

#include "shell/instance_channel.h"
#include "shell/module.h"

VELTRUM_MODULE_EXPORT const void *veltrum_module_table(int version)
{
    static const InstanceModule table{&send_request, &listen_for_requests};
    return version == kInstanceModuleVersion ? &table : nullptr;
}
