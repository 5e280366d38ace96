// The folder's program's end of the local socket on Windows: the module's QLocalServer (a named pipe with its
// default security: the user who made it, the system and the administrators).

#include "shell/single_instance.h"

QObject *listen_locally(const QString &name, RequestAnswer answer, QObject *parent, QString *error)
{
    return listen_for_requests(name, false, std::move(answer), parent, error);
}
