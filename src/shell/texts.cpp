/*
 * Loads a language's texts from a JSON file into a table, and fills the named fields of a text
 * with values. load_language() checks the file and its shape before it builds a table, so a caller
 * gets a whole table or an exception. fill() and text_fields() both have parse_text() split a text
 * into literal and field pieces, so they accept and refuse the same texts. Faults in a file, a key
 * or a text are thrown as TextError through text_error(), while a file that is not there gives
 * TextTableMissing. allowed_fields() and all_text_keys() hold fixed lists of field names and keys,
 * which loading does not consult.
 */
#include "shell/texts.h"

#include "shell/files.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// Declared noreturn because callers rely on it not coming back: get() would otherwise go on to
// dereference the end iterator, and parse_text() would use a closing position of -1.
[[noreturn]] void text_error(const QString &what)
{
    throw TextError(what.toStdString());
}

// One piece of a text: literal text, or a field to fill.
struct Piece {
    // False means that the text is copied as it stands, true that fill() looks it up among the
    // given fields.
    bool field;
    QString text; // the literal, or the field's name
};

// Reads a text the way Python's str.format reads it, for named fields only.
QList<Piece> parse_text(const QString &text)
{
    // Literal characters gather in `literal` until a field or the end of the text closes the run.
    // "Hola {projecte}!" gives the literal "Hola ", the field "projecte" and the literal "!".
    QList<Piece> pieces;
    QString literal;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A closing brace is met here only outside a field, since the field branch below jumps
        // past its own. Outside a field it has to be doubled: "}}" gives one "}", and a lone one
        // is an error.
        if (c == QLatin1Char('}')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('}')) {
                literal.append(c);
                // Steps over the second brace of the pair, which would otherwise be read as the
                // start of another.
                ++i;
                continue;
            }
            text_error(QStringLiteral("single '}' in the text \"%1\"").arg(text));
        }
        if (c != QLatin1Char('{')) {
            literal.append(c);
            continue;
        }
        // Tested before a field is looked for, so "{{x}}" is the literal "{x}" and no field. In
        // "{{{x}}}" the first two braces give "{", then {x} is a field, and the last two give "}".
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('{')) {
            literal.append(c);
            ++i;
            continue;
        }
        // The nearest closing brace ends the field; doubling has no meaning inside a name.
        const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
        if (close < 0) {
            text_error(QStringLiteral("single '{' in the text \"%1\"").arg(text));
        }
        // For "{dia}" at i = 0, close is 4 and the name is the 3 characters from position 1. "{}"
        // gives an empty name, which is refused below.
        const QString name = text.mid(i + 1, close - i - 1);
        // In str.format these characters open a nested field, an attribute, an index, a conversion
        // or a format specification. None of that is carried out here, so "{n:02}" is refused
        // instead of being taken as a field with an odd name.
        static const QString not_in_name = QStringLiteral("{.[!:");
        // A leading digit would make it a positional field, such as "{0}", and values are given by
        // name only.
        bool plain = !name.isEmpty() && !name.at(0).isDigit();
        for (const QChar n : name) {
            plain = plain && !not_in_name.contains(n);
        }
        if (!plain) {
            text_error(QStringLiteral("\"{%1}\" in the text \"%2\" is not a named field").arg(name, text));
        }
        // The literal before the field goes in first, which keeps the pieces in the order of the
        // text. Empty runs are left out, so "{a}{b}" gives two pieces and not three.
        if (!literal.isEmpty()) {
            pieces.append(Piece{false, literal});
            literal.clear();
        }
        pieces.append(Piece{true, name});
        // Leaves i on the closing brace; the loop's own ++i then moves to the character after it.
        i = close;
    }
    // Whatever follows the last field, or the whole text when it has none. An empty text gives no
    // pieces, and fill() then returns an empty string.
    if (!literal.isEmpty()) {
        pieces.append(Piece{false, literal});
    }
    return pieces;
}

} // namespace

// Throws for an unknown key instead of returning an empty text, so a gap in a table shows up when
// the text is first asked for. The message names the table's source when it has one.
QString TextTable::get(const QString &key) const
{
    const auto it = m_texts.constFind(key);
    if (it == m_texts.constEnd()) {
        text_error(m_source.isEmpty() ? QStringLiteral("text key \"%1\" missing from the text table").arg(key)
                                      : QStringLiteral("%1: text key \"%2\" missing").arg(m_source, key));
    }
    return *it;
}

// The file is the language code plus ".json" in `folder`: "ca_ES" reads ca_ES.json. A table that
// lacks keys still loads, and the lack is found only by get().
TextTable load_language(const QString &language_code, const QString &folder)
{
    // Made absolute so that an error message tells which file was meant, whatever the working
    // directory was.
    const QString path = QFileInfo(QDir(folder).filePath(language_code + QLatin1String(".json"))).absoluteFilePath();
    // Throws on each call, so the code after a check can count on that check having passed.
    auto fault = [&path](const QString &what) { text_error(path + QLatin1String(": ") + what); };

    const FileContent file = read_whole_file(path, kMaxTextTableSize);
    // The size limit is handed to the reader, so it applies before any of the content is parsed.
    if (file.missing) {
        // Tested ahead of the general read failure, so that a caller can tell a language without a
        // file from a file that is there but cannot be used.
        throw TextTableMissing((path + QLatin1String(": text table not found")).toStdString());
    }
    if (!file) {
        fault(QStringLiteral("text table ") + file.error);
    }
    const QByteArray &content = file.content;
    // The JSON reader would skip these three checks.
    if (content.startsWith("\xEF\xBB\xBF")) {
        fault(QStringLiteral("begins with a byte-order mark"));
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fault(QStringLiteral("not valid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString()));
    }
    // An array at the top level is valid JSON too and passes the parser, so the shape is checked
    // on its own.
    if (!doc.isObject()) {
        fault(QStringLiteral("not a JSON object"));
    }
    const QJsonObject object = doc.object();
    QHash<QString, QString> texts;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One member of another type, such as a number or a nested object, rejects the whole file.
        // toString() would turn it into an empty text without a word.
        if (!it.value().isString()) {
            fault(QStringLiteral("the member \"%1\" is not a text").arg(it.key()));
        }
        texts.insert(it.key(), it.value().toString());
    }
    return TextTable(std::move(texts), path);
}

// Values go in as they are and are not parsed again, so a project name with braces is harmless:
// "{projecte}: {temps}" with "A{1}" and "2h" gives "A{1}: 2h". Literal braces in the text itself
// must be doubled.
QString fill(const QString &text, Fields fields)
{
    QString out;
    for (const Piece &piece : parse_text(text)) {
        if (!piece.field) {
            out += piece.text;
            continue;
        }
        bool found = false;
        // The first entry with the name wins. Entries that the text does not name are ignored, so
        // a translation may leave a field out.
        for (const auto &[name, value] : fields) {
            if (name == piece.text) {
                out += value;
                found = true;
                break;
            }
        }
        // A field without a value throws, and the part built so far is dropped, so a half-filled
        // text is not returned.
        if (!found) {
            text_error(
                QStringLiteral("the text \"%1\" names the field \"%2\", which is not given").arg(text, piece.text));
        }
    }
    return out;
}

// Names come in the order of the text and are repeated as often as they occur: "{a} {b} {a}" gives
// a, b, a. A malformed text throws TextError, as it does in fill().
QStringList text_fields(const QString &text)
{
    QStringList names;
    for (const Piece &piece : parse_text(text)) {
        if (piece.field) {
            names.append(piece.text);
        }
    }
    return names;
}

// The field names that the text of a key may use. It only answers the question; fill() does not
// consult it and goes by the values it is given.
QStringList allowed_fields(const QString &key)
{
    // Built on the first call and kept. Each key here also stands in all_text_keys(), and a key
    // renamed in one place has to be renamed in the other. The field names must match, letter for
    // letter, those passed to fill().
    static const QHash<QString, QStringList> fields = {
        {QStringLiteral("text_about_info"),
         {QStringLiteral("versio"), QStringLiteral("runtime_version"), QStringLiteral("any_actual")}},
        {QStringLiteral("not_start_text"), {QStringLiteral("projecte")}},
        {QStringLiteral("not_stop_text"), {QStringLiteral("projecte")}},
        {QStringLiteral("not_err_stop_text"), {QStringLiteral("projecte")}},
        {QStringLiteral("proj_not_nou_text"), {QStringLiteral("projecte")}},
        {QStringLiteral("proj_not_del_text"), {QStringLiteral("projecte")}},
        {QStringLiteral("not_canvi_any_text"), {QStringLiteral("any_actual"), QStringLiteral("any_guardat")}},
        {QStringLiteral("not_canvi_any2_pergunta"), {QStringLiteral("any_guardat"), QStringLiteral("any_actual")}},
        {QStringLiteral("not_err_canvi_any_text"), {QStringLiteral("e")}},
        {QStringLiteral("not_err_canvi_any_text2"), {QStringLiteral("e")}},
        {QStringLiteral("not_canvi_any5_text"), {QStringLiteral("any_actual")}},
        {QStringLiteral("nova_versio_link"), {QStringLiteral("verUltim")}},
        {QStringLiteral("not_err_copia_seguretat_text"), {QStringLiteral("e")}},
        {QStringLiteral("not_err_export_text"), {QStringLiteral("e")}},
        {QStringLiteral("not_err_export_propi_text"), {QStringLiteral("fitxer")}},
        {QStringLiteral("not_err_import_text2"), {QStringLiteral("e")}},
        {QStringLiteral("not_import_desada_text"), {QStringLiteral("fitxer")}},
        {QStringLiteral("not_canvi_any3_text"), {QStringLiteral("backup_filename")}},
        {QStringLiteral("not_err_canvi_any_text3"), {QStringLiteral("e")}},
        {QStringLiteral("not_restaura_copia_text"), {QStringLiteral("fitxer")}},
        {QStringLiteral("not_err_restaura_copia_text"), {QStringLiteral("e")}},
        {QStringLiteral("not_recuperat_text"),
         {QStringLiteral("projecte"), QStringLiteral("temps"), QStringLiteral("dia")}},
        {QStringLiteral("not_err_bd_text"), {QStringLiteral("fitxer"), QStringLiteral("e")}},
        {QStringLiteral("corr_resum"), {QStringLiteral("suma"), QStringLiteral("total")}},
        {QStringLiteral("corr_elimina_pergunta"), {QStringLiteral("dia"), QStringLiteral("sessions")}},
        {QStringLiteral("corr_err_durada"), {QStringLiteral("valor")}},
        {QStringLiteral("corr_err_dia"), {QStringLiteral("valor")}},
        {QStringLiteral("corr_err_llegir"), {QStringLiteral("valor")}},
        {QStringLiteral("corr_err_canviat"), {QStringLiteral("dia")}},
        {QStringLiteral("corr_err_bd"), {QStringLiteral("e")}},
        {QStringLiteral("corr_err_carrega"), {QStringLiteral("e")}},
        {QStringLiteral("tray_en_marxa"), {QStringLiteral("projecte"), QStringLiteral("temps")}},
        {QStringLiteral("tray_inicia"), {QStringLiteral("projecte")}},
        {QStringLiteral("not_err_sortida_text"), {QStringLiteral("projecte"), QStringLiteral("temps")}},
        {QStringLiteral("not_err_no_guardat_text"),
         {QStringLiteral("projecte"), QStringLiteral("temps"), QStringLiteral("guardat")}},
        {QStringLiteral("not_err_noms_text"), {QStringLiteral("noms")}},
        {QStringLiteral("not_err_total_dia_text"), {QStringLiteral("dia"), QStringLiteral("temps")}},
        {QStringLiteral("horesdies_sense_comptar"), {QStringLiteral("n")}},
        {QStringLiteral("projhores_sense_comptar"), {QStringLiteral("n")}},
    };
    // A key that is not listed gives an empty list, so a text without fields, such as
    // "start_button", and an unknown key look the same here.
    return fields.value(key);
}

// The returned reference stays valid for the rest of the run, since the list is a static built on
// the first call. Keys keep the order and grouping written below.
const QStringList &all_text_keys()
{
    static const QStringList keys = [] {
        QStringList k;
        for (const char *key :
             {// menu bar, footer and about box
              "menu_file", "menu_exit", "menu_config", "menu_log", "menu_idioma", "menu_idioma_cat", "menu_idioma_es",
              "menu_edit", "menu_projectes", "menu_hores_projecte", "menu_hores_dies", "menu_base_dades",
              "menu_exporta", "menu_restaura", "menu_fiany", "menu_help", "menu_web", "menu_sobre", "txt_drets",
              "titol_about_info", "text_about_info",
              // language switch
              "app_name",
              // tracking
              "temps_projecte", "temps_diari", "projecte", "start_button", "stop_button", "not_start_titol",
              "not_start_text", "not_err_start_titol", "not_err_start_text", "not_stop_titol", "not_stop_text",
              "not_stop_text2", "not_err_stop_titol", "not_err_stop_text", "not_err_stop_text2",
              // project list window
              "proj_text", "proj_nou_text", "proj_btn_entrar", "proj_taula1", "proj_taula2", "proj_not_nou_titol",
              "proj_not_nou_text", "proj_not_del_titol", "proj_not_del_text",
              // daily hours window
              "horesdies_titol", "horesdies_mes", "horesdies_taula1", "horesdies_taula2", "horesdies_calcula",
              "horesdies_sense_comptar", "horesdies_gener", "horesdies_febrer", "horesdies_marc", "horesdies_abril",
              "horesdies_maig", "horesdies_juny", "horesdies_juliol", "horesdies_agost", "horesdies_setembre",
              "horesdies_octubre", "horesdies_novembre", "horesdies_desembre",
              // project hours window and its reports
              "projhores_titol", "projhores_sel_text", "projhores_mes_text", "projhores_taula1", "projhores_taula2",
              "projhores_taula3", "projhores_calcula", "projhores_pdf_titol", "projhores_pdf_text",
              "projhores_html_titol", "projhores_sense_comptar",
              // archive export and import
              "not_export_titol", "not_export_text", "not_import_titol", "not_import_text", "not_err_import_titol",
              "not_err_import_text", "not_err_export_titol", "not_err_export_text", "not_err_import_text2",
              "not_import_desada_text", "not_err_export_propi_titol", "not_err_export_propi_text",
              // year-end rollover
              "not_canvi_any_titol", "not_canvi_any_text", "not_canvi_any_pergunta", "not_canvi_any2_text",
              "not_canvi_any2_pergunta", "not_err_canvi_any_titol", "not_err_canvi_any_text", "not_canvi_any4_text",
              "not_err_canvi_any_text2", "not_canvi_any5_text", "not_canvi_any3_text", "not_err_canvi_any_text3",
              // new-version check and pre-update copy
              "nova_versio", "connectant", "nova_versio_link", "err_connexio", "not_copia_seguretat_titol",
              "not_copia_seguretat_text", "not_err_copia_seguretat_titol", "not_err_copia_seguretat_text",
              // start-up restore of the pre-update copy
              "not_restaura_copia_titol", "not_restaura_copia_text", "not_err_restaura_copia_titol",
              "not_err_restaura_copia_text",
              // a session recovered from its checkpoint, a database that cannot be used
              "not_recuperat_titol", "not_recuperat_text", "not_err_bd_titol", "not_err_bd_text",
              // correcting recorded time
              "menu_correccio", "corr_titol", "corr_dia", "corr_anterior", "corr_seguent", "corr_avui", "corr_taula1",
              "corr_taula2", "corr_resum", "corr_sense_total", "corr_durada", "corr_dia_sessio", "corr_desa",
              "corr_afegeix", "corr_elimina", "corr_desfes", "corr_refes", "corr_menu_edita", "corr_elimina_titol",
              "corr_elimina_pergunta", "corr_err_durada", "corr_err_dia", "corr_err_projecte", "corr_err_llegir",
              "corr_err_canviat", "corr_err_bd", "corr_err_carrega",
              // the first start's way to the project list, the tray icon
              "inici_sense_projectes", "inici_obre_projectes", "tray_en_marxa", "tray_aturat", "tray_inicia",
              "tray_mostra",
              // the reasons error boxes give for the causes the program knows
              "err_motiu_en_us", "err_motiu_disc_ple", "err_motiu_no_zip", "err_motiu_no_bd", "err_motiu_permis",
              "err_motiu_sense_bd", "err_motiu_no_carpeta", "err_motiu_no_existeix", "err_motiu_ja_existeix",
              "err_motiu_carpeta",
              // the file types of the file dialogs
              "filtre_zip", "projhores_filtre_excel", "projhores_filtre_pdf", "projhores_filtre_html",

              // an exit that could not record the running session, project names that cannot be booked
              "not_err_sortida_titol", "not_err_sortida_text", "not_err_no_guardat_text", "not_err_noms_titol",
              "not_err_noms_text",

              // a stored day total that cannot be read
              "not_err_total_dia_titol", "not_err_total_dia_text",
              // a second start in a folder whose program does not answer
              "not_err_obert_titol", "not_err_obert_text"}) {
            // The keys are plain ASCII, so reading them as Latin-1 changes nothing.
            k.append(QString::fromLatin1(key));
        }
        return k;
    }();
    return keys;
}
