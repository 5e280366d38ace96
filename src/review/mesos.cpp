/*
 * One static list of upper-case names backs every function here: a name's position plus one is its
 * month value, so the list must keep the order of the enum.
 */
#include "review/mesos.h"

const QStringList &mesos_members()
{
    static const QStringList members = {
        QStringLiteral("GENER"),    QStringLiteral("FEBRER"),  QStringLiteral("MARÇ"),     QStringLiteral("ABRIL"),
        QStringLiteral("MAIG"),     QStringLiteral("JUNY"),    QStringLiteral("JULIOL"),   QStringLiteral("AGOST"),
        QStringLiteral("SETEMBRE"), QStringLiteral("OCTUBRE"), QStringLiteral("NOVEMBRE"), QStringLiteral("DESEMBRE"),
    };
    return members;
}

QStringList mesos_shown()
{
    QStringList shown;
    for (const QString &member : mesos_members()) {
        shown.append(member.left(1) + member.mid(1).toLower());
    }
    return shown;
}

std::optional<Mesos> mes_by_member(const QString &member)
{
    const qsizetype i = mesos_members().indexOf(member);
    if (i < 0) {
        return std::nullopt;
    }
    // Positions count from 0 and months from 1: "Març" becomes "MARÇ", is found at 2 and gives 3.
    return static_cast<Mesos>(i + 1);
}

std::optional<Mesos> mes_from_text(const QString &text)
{
    return mes_by_member(text.toUpper());
}
