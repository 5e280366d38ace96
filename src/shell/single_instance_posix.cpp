#include "shell/single_instance.h"

#include <unistd.h>

namespace single_instance_platform {

QString user_key()
{
    return QStringLiteral("uid:%1").arg(qulonglong(::getuid()));
}

QString folder_key(const QString &canonical)
{
    return canonical;
}

QLocalServer::SocketOptions socket_options()
{
    return QLocalServer::UserAccessOption;
}

void allow_others_forward() {}

} // namespace single_instance_platform
