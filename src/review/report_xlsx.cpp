/*
 * Writes the hours report as a spreadsheet with one worksheet: a header row, the listed rows and a
 * total row. write_excel_report hands write_workbook to replace_file, which supplies the path to
 * write to and puts the finished file in the target's place. Cells gather in the library's
 * workbook, and Workbook makes sure it is released on each way out.
 */
#include "review/reports.h"

#include "review/report_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <xlsxwriter.h>

namespace {

QByteArray file_name_for_library(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toUtf8(); // the library converts UTF-8 names to the wide ones Windows wants
#else
    return QFile::encodeName(path);
#endif
}

// Owns one library workbook: close() saves and releases it, and without close() the destructor
// only releases it. get() is null when the library could not start one, and again after close().
class Workbook
{
  public:
    explicit Workbook(const QByteArray &fileName)
        : m_book(workbook_new(fileName.constData()))
    {
    }
    ~Workbook()
    {
        if (m_book) {
            lxw_workbook_free(m_book); // given up: nothing is written
        }
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    lxw_workbook *get() const { return m_book; }
    lxw_error close()
    {
        // workbook_close frees the workbook even when it returns an error, so the pointer is
        // cleared first; otherwise the destructor would free it a second time.
        lxw_workbook *book = m_book;
        m_book = nullptr;
        return workbook_close(book);
    }

  private:
    lxw_workbook *m_book;
};

QString why(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

Outcome write_workbook(const ExcelReport &report, const QString &path)
{
    Workbook book(file_name_for_library(path));
    if (!book.get()) {
        return Outcome::failure(QStringLiteral("cannot start the workbook"));
    }
    lxw_worksheet *sheet = workbook_add_worksheet(book.get(), nullptr);
    if (!sheet) {
        return Outcome::failure(QStringLiteral("cannot add a worksheet"));
    }
    // Every cell is written as a string: a name such as "=1+1" is text, never a formula.
    lxw_row_t row = 0;
    QString failure;
    // Writes three cells and moves to the next row only when all of them succeeded, so `row` still
    // names the failing row. Rows and columns count from 0: a failure at row 0, col 2 reads "row
    // 1, column C".
    auto write_row = [&](const QString &a, const QString &b, const QString &c) {
        const QString cells[3] = {a, b, c};
        for (lxw_col_t col = 0; col < 3; ++col) {
            const QByteArray text = cells[col].toUtf8();
            const lxw_error error = worksheet_write_string(sheet, row, col, text.constData(), nullptr);
            if (error != LXW_NO_ERROR) {
                failure = QStringLiteral("row %1, column %2: %3").arg(row + 1).arg(QChar(u'A' + col)).arg(why(error));
                return false;
            }
        }
        ++row;
        return true;
    };
    if (!write_row(QStringLiteral("Data"), QStringLiteral("Projecte"), QStringLiteral("Temps"))) {
        return Outcome::failure(failure);
    }
    for (const ReportRow &listed : report.rows) {
        if (!write_row(listed.dia, listed.projecte, listed.temps)) {
            return Outcome::failure(failure);
        }
    }
    if (!write_row(QString(), QStringLiteral("Total"), report.total)) {
        return Outcome::failure(failure);
    }
    // The library saves the file here, so disk errors show up now and must be checked like the
    // cell errors.
    const lxw_error closed = book.close();
    if (closed != LXW_NO_ERROR) {
        return Outcome::failure(why(closed));
    }
    return Outcome::success();
}

} // namespace

ReportResult write_excel_report(const ExcelReport &report, const QString &path)
{
    // The library empties the file it writes as it starts, so it writes beside the target.
    return replace_file(path, [&](const QString &part) { return write_workbook(report, part); });
}
