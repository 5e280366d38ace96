#pragma once
// Text tables: the key-to-text map of one language, and the filling of "{field}" in a text.

#include <QHash>
#include <QString>

#include <initializer_list>
#include <stdexcept>
#include <utility>

class TextError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// The text table file is not there (the language switch tells the user about this case).
class TextTableMissing : public TextError
{
  public:
    using TextError::TextError;
};

class TextTable
{
  public:
    TextTable() = default;
    explicit TextTable(QHash<QString, QString> texts, QString source = QString())
        : m_texts(std::move(texts))
        , m_source(std::move(source))
    {
    }

    // The text of a key; throws TextError naming the key when it is missing.
    QString get(const QString &key) const;
    QString operator[](const QString &key) const { return get(key); }
    bool contains(const QString &key) const { return m_texts.contains(key); }
    qsizetype size() const { return m_texts.size(); }
    QStringList keys() const { return m_texts.keys(); }

  private:
    QHash<QString, QString> m_texts;
    QString m_source; // the file it was read from, for messages
};

// A text table is some tens of kilobytes; a larger file is refused unread.
constexpr qint64 kMaxTextTableSize = qint64(8) * 1024 * 1024;

// Reads lang/<code>.json under `folder` (the working directory's "lang" by default). Throws TextError when the file
// is not a regular file, is larger than kMaxTextTableSize, begins with a byte-order mark, is not valid JSON, is not
// an object, or has a member that is not a string; TextTableMissing when the file is not there.
TextTable load_language(const QString &language_code, const QString &folder = QStringLiteral("lang"));

using Fields = std::initializer_list<std::pair<QString, QString>>;

// Replaces each "{name}" by its value, "{{" by '{' and "}}" by '}'. Throws TextError on a field that is not given
// or on a lone brace.
QString fill(const QString &text, Fields fields);

// The field names a text names, in order, read as fill reads them. Throws TextError on a lone brace or a field that
// is not a plain name.
QStringList text_fields(const QString &text);

// The fields a text may name, by key; keys not listed take none.
QStringList allowed_fields(const QString &key);

// Every key a text table must hold.
const QStringList &all_text_keys();
