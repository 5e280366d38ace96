/*
 * Supplies the POSIX parts of the instance name: the real user id, and the folder path with its
 * case kept.
 */
#include "shell/program_lock.h"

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

bool socket_for_user_alone()
{
    return true;
}

void allow_others_forward() {}

} // namespace single_instance_platform
