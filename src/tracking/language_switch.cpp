#include "tracking/language_switch.h"

#include "tracking/menubar.h"
#include "tracking/tray_icon.h"
#include "tracking/ui.h"

#include "shell/dialogs.h"
#include "shell/ini.h"
#include "shell/variables.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <cstdio>

void canviar_idioma(Toplevel1 &window, const QString &code)
{
    variables().lang = code;
    const QString file = QStringLiteral("lang/%1.json").arg(code);
    if (!QFileInfo(file).isFile()) {
        Dialogs::instance().error(&window, QStringLiteral("Error"),
                                  fill(QStringLiteral("No s'ha trobat el fitxer d'idioma per a {idioma}"),
                                       {{QStringLiteral("idioma"), code}}));
        return;
    }
    try {
        // Qt's own texts (the buttons of boxes, the file dialogs, the edit menu of a text field) stay in the
        // start-up language until the next start, as every box and secondary window does: a box or a window never
        // speaks two languages. The main window, relabelled here, shows none of Qt's texts.
        const TextTable table = load_language(code);
        actualitza_textos(window, table);
    } catch (const std::exception &) {
        // What was relabelled stays; the rest keeps its text and the choice is not recorded.
        return;
    }
    actualitzar_config_idioma(code);
}

void actualitza_textos(Toplevel1 &w, const TextTable &t)
{
    w.setWindowTitle(t.get(QStringLiteral("app_name")));
    w.btn_start->setText(kStartGlyph + t.get(QStringLiteral("start_button")));
    w.btn_stop->setText(kStopGlyph + t.get(QStringLiteral("stop_button")));
    w.Label2->setText(t.get(QStringLiteral("temps_projecte")));
    w.Label2_5->setText(t.get(QStringLiteral("temps_diari")));
    w.Label6->setText(t.get(QStringLiteral("projecte")));
    w.Label1->setText(footer_text(t.get(QStringLiteral("txt_drets"))));

    relabel_menubar({w.menubar, w.filemenu, w.idioma_menu, w.gestio, w.men_bd, w.helpmenu}, t);

    relabel_guides(w, t);
    w.refresh_rellotge();
}

void relabel_guides(Toplevel1 &w, const TextTable &t)
{
    if (w.tray) {
        w.tray->set_texts(t);
    }
    relabel_first_start_hint(w.first_start_hint, t);
}

void actualitzar_config_idioma(const QString &code)
{
    const Outcome written =
        ini::set_value(QStringLiteral("config.ini"), QStringLiteral("General"), QStringLiteral("language"), code);
    if (!written) {
        const QByteArray line =
            QStringLiteral("Error en actualitzar l'idioma al fitxer config.ini: %1\n").arg(written.error).toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
}
