#include "db/startup_loads.h"

#include "shell/guard.h"

std::pair<double, QString> read_daily_total(const Connexio &db, const QString &day)
{
    const std::optional<QString> stored = db.load_daily_total(day);
    if (!stored) {
        return {0.0, QString()};
    }
    const std::optional<qint64> total = parse_duration(*stored);
    if (!total) {
        return {0.0, QString()};
    }
    return {double(*total), *stored};
}

void load_project_names(const Connexio &db, const std::function<void(const QStringList &)> &done, int time_bound_ms)
{
    guarded(QStringLiteral("Error a dades_combobox: "), [&] { done(db.get_projects(time_bound_ms)); });
}

void load_daily_total(const Connexio &db, const QString &day,
                      const std::function<void(double seconds, const QString &text)> &done)
{
    guarded(QStringLiteral("Error onLoad: "), [&] {
        const auto [seconds, text] = read_daily_total(db, day);
        done(seconds, text);
    });
}
