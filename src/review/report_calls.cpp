// Stand-in writers until the report writers join the library: every report says it cannot be written yet.

#include "review/report_calls.h"

namespace
{
const QString kNotAvailable = QStringLiteral("not available");
}

std::optional<QString> write_xlsx_report(const QString &, const QString &, const std::vector<ReportRow> &)
{
    return kNotAvailable;
}

std::optional<QString> write_pdf_report(const QString &, const QString &, const std::vector<ReportRow> &,
                                        const QString &, const QString &, const QString &)
{
    return kNotAvailable;
}

std::optional<QString> write_html_report(const QString &, const QString &, const std::vector<ReportRow> &,
                                         const QString &)
{
    return kNotAvailable;
}
