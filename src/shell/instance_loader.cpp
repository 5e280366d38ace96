// The program's local socket: its module is loaded at the first call (once; it stays loaded). A module that cannot
// be loaded is told by instance_channel_error, and the other calls then do nothing.

#include "shell/instance_channel.h"
#include "shell/module.h"

namespace {

const InstanceModule *instance_module(QString *error)
{
    const ModuleLoad load = load_module(QStringLiteral(VELTRUM_INSTANCE_MODULE), QStringLiteral("the local socket"),
                                        kInstanceModuleVersion);
    if (!load.table && error) {
        *error = load.error;
    }
    return static_cast<const InstanceModule *>(load.table);
}

} // namespace

QString instance_channel_error()
{
    QString error;
    instance_module(&error);
    return error;
}

std::optional<QByteArray> send_request(const QString &name, const QByteArray &request, std::chrono::milliseconds wait)
{
    if (const InstanceModule *module = instance_module(nullptr)) {
        return module->send_request(name, request, wait);
    }
    return std::nullopt;
}

QObject *listen_for_requests(const QString &name, bool user_alone, RequestAnswer answer, QObject *parent,
                             QString *error)
{
    if (const InstanceModule *module = instance_module(error)) {
        return module->listen_for_requests(name, user_alone, std::move(answer), parent, error);
    }
    return nullptr;
}
