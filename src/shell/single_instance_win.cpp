#include "shell/program_lock.h"

#include <QtGlobal>

#include <iterator>

#include <windows.h>

namespace single_instance_platform {

QString user_key()
{
    wchar_t name[257] = {};
    DWORD size = DWORD(std::size(name));
    const QString user = GetUserNameW(name, &size) ? QString::fromWCharArray(name) : qEnvironmentVariable("USERNAME");
    return (qEnvironmentVariable("USERDOMAIN") + u'\\' + user).toCaseFolded();
}

QString folder_key(const QString &canonical)
{
    return canonical.toCaseFolded();
}

bool socket_for_user_alone()
{
    // The pipe's default security: the user who made it, the system and the administrators.
    return false;
}

void allow_others_forward()
{
    AllowSetForegroundWindow(ASFW_ANY);
}

} // namespace single_instance_platform
