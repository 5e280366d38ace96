#pragma once
// The year-end rollover: the stored year in config.ini, the start-of-year check, and the rollover that copies the
// database aside as the closed year's copy and clears the time records.

#include "safety/boxes.h"
#include "shell/outcome.h"
#include "shell/texts.h"

#include <QString>

#include <functional>

// The stored year: key `any_actual` of section General of the settings file, read afresh. The current year when the
// file, the section or the key is missing or the value is not a whole number.
int get_any_actual(const QString &config_path = QStringLiteral("config.ini"));

// Records `new_year` as the stored year, rewriting the settings file; fails with the reason when it cannot be
// written.
Outcome update_year_in_file(int new_year, const QString &config_path = QStringLiteral("config.ini"));

enum class RolloverEnd {
    SameYear,        // nothing to close
    Declined,        // the user said no
    CopyFailed,      // no year copy: nothing deleted, stored year unchanged
    ClearFailed,     // the year copy stays, the records stay, stored year unchanged
    YearNotRecorded, // copied and cleared, but config.ini could not be written
    Done,
    NotStarted, // a text of the rollover is missing from the table or names an unknown field (logged)
};

// How the rollover ended: ok for SameYear, Declined and Done; otherwise `error` holds the failure's reason.
struct RolloverResult : Outcome {
    RolloverEnd end = RolloverEnd::SameYear;
    QString copy; // the year copy's path, once made

    RolloverResult() { ok = true; }
    void ended(RolloverEnd how)
    {
        end = how;
        ok = true;
        error.clear();
    }
    void failed(RolloverEnd how, const QString &why)
    {
        end = how;
        ok = false;
        error = why;
    }
};

// The start-of-year check: when the stored year differs from the clock's, asks whether to close it and on yes runs
// canvi_any. All boxes go through `boxes`, with texts from `texts`.
RolloverResult check_year(const TextTable &texts, const Boxes &boxes, const std::function<void()> &before_change = {});

// canvi_any ("change of year"): the year-end rollover. Asks first; on yes runs `before_change` (what is still to be
// recorded goes into the closed year), then copies the database into "Backup" as "veltrumbd_<stored year>.db" (never
// over an earlier copy: a taken name gets "_2", "_3", ...) without the rows dated in the year being opened or later
// (the current year, or the year after the stored one when the clock is behind it), clears the other rows of `temps`
// and `tempdia` in one transaction right after the copy, so that those rows stay live, sets the run-time year,
// records the new year in config.ini and only then tells what was done:
//   same year:          information not_canvi_any2_text
//   asked:              question not_canvi_any2_pergunta; no ends here
//   copy failed:        error not_err_canvi_any_text (e)
//   clearing failed:    error not_err_canvi_any_text2 (e)
//   otherwise:          information not_canvi_any3_text (backup_filename), information not_canvi_any4_text, then
//                       information not_canvi_any5_text (any_actual), or when config.ini could not be written
//                       error not_err_canvi_any_text3 (e)
RolloverResult canvi_any(const TextTable &texts, const Boxes &boxes, const std::function<void()> &before_change = {});
