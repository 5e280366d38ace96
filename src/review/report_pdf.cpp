#include "review/reports.h"

#include "review/report_file.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

// Positions are points from the page's bottom edge, as on paper; the painter counts from the top.
constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;
constexpr double kLeft = 100;
constexpr double kRightMargin = 20;
constexpr double kTitleY = 750;
constexpr double kFirstRowY = 700;
constexpr double kLineStep = 20;

Outcome write_document(const PdfReport &report, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return Outcome::failure(file.errorString());
    }
    QString failure;
    {
        QPdfWriter writer(&file);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Point));
        writer.setTitle(report.title);
        writer.setCreator(QStringLiteral("Veltrum"));

        QPainter painter;
        if (!painter.begin(&writer)) {
            return Outcome::failure(QStringLiteral("cannot start the document"));
        }
        // A font every machine here has, at a size that leaves room between lines 20 points apart.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(12);
        painter.setFont(font);
        const QFontMetricsF metrics(painter.font(), painter.device());
        const double width = kPageWidth - kLeft - kRightMargin;

        auto draw = [&](double y, const QString &text) {
            painter.drawText(QPointF(kLeft, kPageHeight - y), metrics.elidedText(text, Qt::ElideRight, width));
        };
        // A row too wide for the page gives up the end of its project name, then of its day, never its duration
        // and the word after it; only a duration wider than the page itself is cut. The line given fits the page.
        auto row_line = [&](const ReportRow &row) {
            const QString separator = QStringLiteral(" - ");
            const QString tail = separator + row.temps + QLatin1Char(' ') + report.rowWord;
            QString whole = row.dia + separator + row.projecte + tail;
            if (metrics.horizontalAdvance(whole) <= width) {
                return whole;
            }
            // A point to spare: the parts measured alone may come out a little narrower than the joined line.
            const double room = width - metrics.horizontalAdvance(tail) - 1;
            const QString day = metrics.elidedText(row.dia, Qt::ElideRight, qMax(0.0, room * 0.5));
            const double nameRoom = room - metrics.horizontalAdvance(day + separator);
            const QString name = metrics.elidedText(row.projecte, Qt::ElideRight, qMax(0.0, nameRoom));
            return metrics.elidedText(day + separator + name + tail, Qt::ElideRight, width);
        };
        // The next line at `y`, or at the top of a new page when it would come under the bottom margin.
        auto place = [&](double y) {
            if (y < kPdfBottom) {
                writer.newPage();
                return kFirstRowY;
            }
            return y;
        };

        draw(kTitleY, report.title);
        double y = kFirstRowY;
        for (const ReportRow &row : report.rows) {
            y = place(y);
            // Already fitted: measured once, not again.
            painter.drawText(QPointF(kLeft, kPageHeight - y), row_line(row));
            y -= kLineStep;
        }
        // The total stands one free line below the rows.
        y = place(y - kLineStep);
        draw(y, report.totalLine);
        if (!painter.end()) {
            failure = QStringLiteral("cannot finish the document");
        }
    }
    if (failure.isEmpty() && file.error() != QFileDevice::NoError) {
        failure = file.errorString();
    }
    if (failure.isEmpty() && !file.flush()) {
        failure = file.errorString();
    }
    file.close();
    if (failure.isEmpty() && file.error() != QFileDevice::NoError) {
        failure = file.errorString();
    }
    return failure.isEmpty() ? Outcome::success() : Outcome::failure(failure);
}

} // namespace

ReportResult write_pdf_report(const PdfReport &report, const QString &path)
{
    return replace_file(path, [&](const QString &part) { return write_document(report, part); });
}
