#include "review/reports.h"

#include "db/db_manager.h"
#include "review/report_file.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

#ifdef Q_OS_WIN
const QByteArray kEol = QByteArrayLiteral("\r\n");
#else
const QByteArray kEol = QByteArrayLiteral("\n");
#endif

// Ampersand, less-than and greater-than as character references, so that the page shows a name as typed.
QString html_text(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// JSON that can stand inside a script element: nothing in it can close the element, open a comment or end a
// line for the script's parser. Those characters only occur inside strings, where a \u escape means the same.
QByteArray script_json(const QJsonDocument &document)
{
    const QByteArray json = document.toJson(QJsonDocument::Compact);
    QByteArray out;
    out.reserve(json.size() + json.size() / 8);
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '>') {
            out += "\\u003e";
        } else if (c == '&') {
            out += "\\u0026";
        } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
                   (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The chart draws its labels from a small markup of its own (tags and character references), so texts reach it
// with their markup characters written as references and show as they are.
QJsonValue chart_text(const QString &text)
{
    return html_text(text);
}

QString project_colour(qsizetype index)
{
    static const char *const kPalette[] = {"#40729c", "#e07b39", "#3a9e5f", "#c44e52", "#8172b2",
                                           "#937860", "#da8bc3", "#8c8c8c", "#ccb974", "#64b5cd"};
    constexpr qsizetype kCount = sizeof kPalette / sizeof *kPalette;
    if (index < kCount) {
        return QString::fromLatin1(kPalette[index]);
    }
    // Beyond the palette, hues spread by the golden angle stay apart from each other.
    const double hue = std::fmod(0.11 + double(index) * 0.6180339887498949, 1.0);
    return QColor::fromHsvF(float(hue), 0.6f, 0.75f).name();
}

QByteArray chart_fragment(const HtmlReport &report)
{
    // One trace per project, in the order the projects first appear: one colour each, bars in list order.
    QList<QString> projects;
    QHash<QString, QJsonArray> x, y, text;
    for (const ReportRow &row : report.rows) {
        if (!x.contains(row.projecte)) {
            projects.append(row.projecte);
        }
        x[row.projecte].append(chart_text(row.dia));
        // The bar's height is the duration in hours; a duration that cannot be read has no bar.
        const std::optional<qint64> seconds = parse_duration(row.temps);
        y[row.projecte].append(seconds ? QJsonValue(double(*seconds) / 3600.0) : QJsonValue(QJsonValue::Null));
        text[row.projecte].append(chart_text(row.temps));
    }
    QJsonArray traces;
    for (qsizetype i = 0; i < projects.size(); ++i) {
        const QString &name = projects[i];
        traces.append(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("bar")},
            {QStringLiteral("name"), chart_text(name)},
            {QStringLiteral("x"), x[name]},
            {QStringLiteral("y"), y[name]},
            {QStringLiteral("text"), text[name]},
            {QStringLiteral("hovertext"), text[name]},
            {QStringLiteral("hoverinfo"), QStringLiteral("x+text+name")},
            {QStringLiteral("textposition"), QStringLiteral("auto")},
            {QStringLiteral("marker"), QJsonObject{{QStringLiteral("color"), project_colour(i)}}},
            {QStringLiteral("showlegend"), true},
        });
    }
    auto titled = [](const QString &title) {
        return QJsonObject{{QStringLiteral("title"), QJsonObject{{QStringLiteral("text"), title}}}};
    };
    QJsonObject xaxis = titled(QStringLiteral("Data"));
    xaxis.insert(QStringLiteral("type"), QStringLiteral("category")); // day texts stay as written
    const QJsonObject layout{
        {QStringLiteral("title"), QJsonObject{{QStringLiteral("text"), chart_text(report.chartTitle)}}},
        {QStringLiteral("barmode"), QStringLiteral("relative")}, // sessions of one day stack up to the day's time
        {QStringLiteral("xaxis"), xaxis},
        {QStringLiteral("yaxis"), titled(QStringLiteral("Temps (h)"))},
        {QStringLiteral("legend"), titled(QStringLiteral("Projecte"))},
    };
    const QJsonObject config{{QStringLiteral("responsive"), true}};

    QByteArray out;
    out += "<div>" + kEol;
    out += "<div id=\"veltrum-chart\" style=\"height: 525px; width: 100%;\"></div>" + kEol;
    out += "<script src=\"" + chart_script_address().toUtf8() + "\"></script>" + kEol;
    out += "<script>" + kEol;
    out += "if (window.Plotly) {" + kEol;
    out += "    Plotly.newPlot(\"veltrum-chart\", " + script_json(QJsonDocument(traces)) + ", " +
           script_json(QJsonDocument(layout)) + ", " + script_json(QJsonDocument(config)) + ");" + kEol;
    out += "}" + kEol;
    out += "</script>" + kEol;
    out += "</div>";
    return out;
}

QByteArray page(const HtmlReport &report)
{
    const QByteArray heading = QByteArrayLiteral("Informe d'hores del projecte ") + html_text(report.projecte).toUtf8();
    const QByteArray indent12 = QByteArrayLiteral("\t\t\t            ");
    const QByteArray indent16 = indent12 + "    ";
    const QByteArray indent20 = indent16 + "    ";

    QByteArray out = kEol;
    out += indent12 + "<html>" + kEol;
    out += indent12 + "<head>" + kEol;
    out += indent16 + "<title>" + heading + "</title>" + kEol;
    out += indent16 + "<style>" + kEol;
    out += indent20 + "body { font-family: Arial, sans-serif; }" + kEol;
    out += indent20 + "h1, h2 { text-align: center; }" + kEol;
    out += indent16 + "</style>" + kEol;
    out += indent12 + "</head>" + kEol;
    out += indent12 + "<body>" + kEol;
    out += indent12;
    out += "<h1>" + heading + "</h1>";
    out += "<h2>Total: " + report.total.toUtf8() + "</h2>";
    out += chart_fragment(report);
    out += "</body></html>";
    return out;
}

Outcome write_page(const QByteArray &content, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return Outcome::failure(file.errorString());
    }
    if (file.write(content) != content.size() || !file.flush()) {
        return Outcome::failure(file.errorString());
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        return Outcome::failure(file.errorString());
    }
    return Outcome::success();
}

} // namespace

QString chart_script_address()
{
    return QStringLiteral("https://cdn.plot.ly/plotly-" VELTRUM_PLOTLY_VERSION ".min.js");
}

ReportResult write_html_report(const HtmlReport &report, const QString &path)
{
    const QByteArray content = page(report);
    return replace_file(path, [&](const QString &part) { return write_page(content, part); });
}
