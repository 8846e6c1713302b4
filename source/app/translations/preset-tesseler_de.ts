<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About Norvale Program Tesseler</source>
        <translation>Über Norvale Program Tesseler</translation>
    </message>
    <message>
        <source>Sound programs for the Tavrin and Olvane</source>
        <translation>Klangprogramme für Tavrin und Olvane</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>DeviceInfoDialog</name>
    <message>
        <source>Device Information</source>
        <translation>Geräteinformationen</translation>
    </message>
    <message>
        <source>MIDI Output</source>
        <translation>MIDI-Ausgang</translation>
    </message>
    <message>
        <source>Get Info</source>
        <translation>Info abrufen</translation>
    </message>
    <message>
        <source>MIDI Input</source>
        <translation>MIDI-Eingang</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Factory</source>
        <translation>Werksbelegung</translation>
    </message>
    <message>
        <source>Modified</source>
        <translation>Eigene Belegung</translation>
    </message>
    <message>
        <source>Firmware Version:</source>
        <translation>Firmware-Version:</translation>
    </message>
    <message>
        <source>Find a program: name, or BANK:PROGRAM (Ctrl+F)</source>
        <translation>Programm suchen: Name oder BANK:PROGRAMM (Strg+F)</translation>
    </message>
    <message>
        <source>&amp;Load</source>
        <translation>&amp;Laden</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>De&amp;vice</source>
        <translation>&amp;Gerät</translation>
    </message>
    <message>
        <source>&amp;Info</source>
        <translation>&amp;Info</translation>
    </message>
    <message>
        <source>&amp;Reset</source>
        <translation>&amp;Zurücksetzen</translation>
    </message>
    <message>
        <source>&amp;Download</source>
        <translation>&amp;Übertragen</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>B&amp;eenden</translation>
    </message>
</context>
<context>
    <name>tesseler::AboutDialog</name>
    <message>
        <source>Norvale Program Tesseler, Version %1</source>
        <translation>Norvale Program Tesseler, Version %1</translation>
    </message>
</context>
<context>
    <name>tesseler::Application</name>
    <message>
        <source>The program cannot start:
%1</source>
        <translation>Das Programm kann nicht starten:
%1</translation>
    </message>
</context>
<context>
    <name>tesseler::ArrangementDocument</name>
    <message>
        <source>Tessel Files (*.tessel)</source>
        <translation>Tessel-Dateien (*.tessel)</translation>
    </message>
    <message>
        <source>quitting</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Arrangement not written</source>
        <translation>Belegung nicht geschrieben</translation>
    </message>
    <message>
        <source>%1

Quit anyway? The changes since the last write will be lost.</source>
        <translation>%1

Trotzdem beenden? Die Änderungen seit dem letzten Schreiben gehen verloren.</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Load %1</source>
        <translation>%1 laden</translation>
    </message>
    <message>
        <source>Some lines were skipped</source>
        <translation>Einige Zeilen wurden übersprungen</translation>
    </message>
    <message>
        <source>Changes kept</source>
        <translation>Änderungen aufbewahrt</translation>
    </message>
    <message>
        <source>The last session ended with changes to your arrangement that were not written. Take them back?</source>
        <translation>Die letzte Sitzung endete mit Änderungen an Ihrer Belegung, die nicht geschrieben waren. Möchten Sie sie zurückholen?</translation>
    </message>
    <message>
        <source>Take back the kept changes</source>
        <translation>Aufbewahrte Änderungen zurückholen</translation>
    </message>
</context>
<context>
    <name>tesseler::ArrangementKeeper</name>
    <message>
        <source>Take the arrangement on disk</source>
        <translation>Belegung vom Datenträger übernehmen</translation>
    </message>
    <message>
        <source>Arrangement changed on disk</source>
        <translation>Belegung auf dem Datenträger geändert</translation>
    </message>
    <message>
        <source>Another program (a tesseler command, or a second window) changed the arrangement in %1 since this window last read or wrote it, and this window has changes that are not written yet.

Before %2: keep this window&apos;s arrangement and replace the one on disk, or take the one on disk and leave this window&apos;s?</source>
        <translation>Ein anderes Programm (ein tesseler-Befehl oder ein zweites Fenster) hat die Belegung in %1 geändert, seit dieses Fenster sie zuletzt gelesen oder geschrieben hat, und dieses Fenster hat Änderungen, die noch nicht geschrieben sind.

Vor dem %2: die Belegung dieses Fensters behalten und die auf dem Datenträger ersetzen, oder die vom Datenträger übernehmen und die dieses Fensters verwerfen?</translation>
    </message>
    <message>
        <source>Keep this window&apos;s</source>
        <translation>Belegung dieses Fensters behalten</translation>
    </message>
    <message>
        <source>Take the one on disk</source>
        <translation>Belegung vom Datenträger übernehmen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Unsaved changes</source>
        <translation>Ungespeicherte Änderungen</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Verwerfen</translation>
    </message>
    <message>
        <source>Keep your changes for the next start?</source>
        <translation>Ihre Änderungen für den nächsten Start behalten?</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Behalten</translation>
    </message>
</context>
<context>
    <name>tesseler::ArrangementLoadReport</name>
    <message numerus="yes">
        <source>%n lines</source>
        <comment>%n line</comment>
        <translation>
            <numerusform>%n Zeile</numerusform>
            <numerusform>%n Zeilen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n lines are not of the form BANK,PROGRAM,FROM_BANK,FROM_PROGRAM (first: line %1)</source>
        <comment>%n line is not of the form BANK,PROGRAM,FROM_BANK,FROM_PROGRAM (first: line %1)</comment>
        <translation>
            <numerusform>%n Zeile hat nicht die Form BANK,PROGRAMM,VON_BANK,VON_PROGRAMM (erste: Zeile %1)</numerusform>
            <numerusform>%n Zeilen haben nicht die Form BANK,PROGRAMM,VON_BANK,VON_PROGRAMM (erste: Zeile %1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n lines name a slot that the arrangement does not have (first: line %1)</source>
        <comment>%n line names a slot that the arrangement does not have (first: line %1)</comment>
        <translation>
            <numerusform>%n Zeile nennt einen Platz, den die Belegung nicht hat (erste: Zeile %1)</numerusform>
            <numerusform>%n Zeilen nennen einen Platz, den die Belegung nicht hat (erste: Zeile %1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n lines name no factory program to take (first: line %1)</source>
        <comment>%n line names no factory program to take (first: line %1)</comment>
        <translation>
            <numerusform>%n Zeile nennt kein Werksprogramm, das übernommen werden kann (erste: Zeile %1)</numerusform>
            <numerusform>%n Zeilen nennen kein Werksprogramm, das übernommen werden kann (erste: Zeile %1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n of %1 of %2 were skipped: %3. The other lines were loaded.</source>
        <comment>%n of %1 of %2 was skipped: %3. The other lines were loaded.</comment>
        <translation>
            <numerusform>%n von %1 aus %2 wurde übersprungen: %3. Die übrigen Zeilen wurden geladen.</numerusform>
            <numerusform>%n von %1 aus %2 wurden übersprungen: %3. Die übrigen Zeilen wurden geladen.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tesseler::ArrangementModel</name>
    <message>
        <source>Drop on %1</source>
        <translation>Ablegen auf %1</translation>
    </message>
    <message>
        <source>Paste on %1</source>
        <translation>Einfügen auf %1</translation>
    </message>
    <message>
        <source>Restore factory program of %1</source>
        <translation>Werksprogramm von %1 wiederherstellen</translation>
    </message>
    <message>
        <source>Bank %1</source>
        <translation>Bank %1</translation>
    </message>
    <message>
        <source>Bank %1 / %2</source>
        <translation>Bank %1 / %2</translation>
    </message>
</context>
<context>
    <name>tesseler::ArrangementView</name>
    <message>
        <source>1 slot changed</source>
        <translation>1 Platz geändert</translation>
    </message>
    <message>
        <source>%1 slots changed</source>
        <translation>%1 Plätze geändert</translation>
    </message>
    <message>
        <source>No program matches</source>
        <translation>Kein Programm passt</translation>
    </message>
</context>
<context>
    <name>tesseler::BankChart</name>
    <message>
        <source>Bank chart</source>
        <translation>Bankübersicht</translation>
    </message>
    <message>
        <source>Arrangement: %1</source>
        <translation>Belegung: %1</translation>
    </message>
    <message>
        <source>1 slot changed from the factory</source>
        <translation>1 Platz gegenüber dem Werk geändert</translation>
    </message>
    <message>
        <source>%1 slots changed from the factory</source>
        <translation>%1 Plätze gegenüber dem Werk geändert</translation>
    </message>
    <message>
        <source>* changed from the factory arrangement; the factory&apos;s program of the slot follows in small type</source>
        <translation>* gegenüber der Werksbelegung geändert; das Werksprogramm des Platzes folgt in kleiner Schrift</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <translation>Seite %1 von %2</translation>
    </message>
    <message>
        <source> (continued)</source>
        <translation> (Fortsetzung)</translation>
    </message>
    <message>
        <source>(factory: %1)</source>
        <translation>(Werk: %1)</translation>
    </message>
</context>
<context>
    <name>tesseler::ChangedMarks</name>
    <message>
        <source>Changed; the factory program of this slot is %1</source>
        <translation>Geändert; das Werksprogramm dieses Platzes ist %1</translation>
    </message>
</context>
<context>
    <name>tesseler::ChartActions</name>
    <message>
        <source>&amp;Print chart...</source>
        <translation>Übersicht &amp;drucken...</translation>
    </message>
    <message>
        <source>Save chart as P&amp;DF...</source>
        <translation>Übersicht als &amp;PDF speichern...</translation>
    </message>
    <message>
        <source>Print chart</source>
        <translation>Übersicht drucken</translation>
    </message>
    <message>
        <source>The chart could not be printed: the printer refused it.</source>
        <translation>Die Übersicht konnte nicht gedruckt werden: Der Drucker hat sie abgelehnt.</translation>
    </message>
    <message>
        <source>PDF Files (*.pdf)</source>
        <translation>PDF-Dateien (*.pdf)</translation>
    </message>
    <message>
        <source>Save chart as PDF</source>
        <translation>Übersicht als PDF speichern</translation>
    </message>
    <message>
        <source>%1: cannot write: %2</source>
        <translation>%1: Schreiben nicht möglich: %2</translation>
    </message>
</context>
<context>
    <name>tesseler::ComparisonActions</name>
    <message>
        <source>Co&amp;mpare With</source>
        <translation>&amp;Vergleichen mit</translation>
    </message>
    <message>
        <source>Arrangement &amp;File...</source>
        <translation>Arrangement&amp;datei...</translation>
    </message>
    <message>
        <source>What the &amp;Keyboard Last Received</source>
        <translation>Was die &amp;Tastatur zuletzt erhielt</translation>
    </message>
    <message>
        <source>C&amp;lear Comparison</source>
        <translation>Vergleich &amp;aufheben</translation>
    </message>
    <message>
        <source>Nothing to compare with</source>
        <translation>Nichts zum Vergleichen</translation>
    </message>
    <message>
        <source>Choose a keyboard in the Device list first.</source>
        <translation>Wählen Sie zuerst ein Keyboard in der Geräteliste.</translation>
    </message>
    <message>
        <source>Nothing was downloaded to %1 yet, so what it holds is not known.</source>
        <translation>Auf %1 wurde noch nichts übertragen; was es enthält, ist nicht bekannt.</translation>
    </message>
    <message>
        <source>what %1 last received</source>
        <translation>der letzten Übertragung auf %1</translation>
    </message>
    <message>
        <source>Keyboard half-written</source>
        <translation>Keyboard halb beschrieben</translation>
    </message>
    <message>
        <source>The last download to %1 did not complete, so it holds a half-written image, not the arrangement compared with. Power it off and on and download again.</source>
        <translation>Die letzte Übertragung auf %1 wurde nicht abgeschlossen; es enthält ein halb geschriebenes Abbild, nicht das verglichene Arrangement. Schalten Sie es aus und wieder ein und übertragen Sie erneut.</translation>
    </message>
    <message>
        <source>Slots that differ from %1: %2</source>
        <translation>Plätze, die von %1 abweichen: %2</translation>
    </message>
    <message>
        <source>Comparison cleared</source>
        <translation>Vergleich aufgehoben</translation>
    </message>
</context>
<context>
    <name>tesseler::ComparisonMarks</name>
    <message>
        <source>Differs from %1, which plays %2 here</source>
        <translation>Weicht von %1 ab (dort: %2)</translation>
    </message>
    <message>
        <source>no such slot</source>
        <translation>kein solcher Platz</translation>
    </message>
</context>
<context>
    <name>tesseler::DeviceInfoDialog</name>
    <message>
        <source>The MIDI input &quot;%1&quot; cannot be opened (error %2); no reply can be received.</source>
        <translation>Der MIDI-Eingang „%1“ kann nicht geöffnet werden (Fehler %2); es kann keine Antwort empfangen werden.</translation>
    </message>
    <message>
        <source>No keyboard is chosen in the window: choose its input and output here.</source>
        <translation>Im Fenster ist kein Keyboard gewählt: Wählen Sie hier seinen Eingang und Ausgang.</translation>
    </message>
    <message>
        <source>Choose the output the request goes to; nothing was sent.</source>
        <translation>Wählen Sie den Ausgang, an den die Anfrage geht; es wurde nichts gesendet.</translation>
    </message>
</context>
<context>
    <name>tesseler::DownloadFeedback</name>
    <message>
        <source>%1%</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Abgeschlossen</translation>
    </message>
    <message>
        <source>Sending to %1 — do not switch it off</source>
        <translation>Übertragung an %1 – bitte nicht ausschalten</translation>
    </message>
    <message>
        <source>Download to %1 complete</source>
        <translation>Übertragung an %1 abgeschlossen</translation>
    </message>
</context>
<context>
    <name>tesseler::DownloadPreparation</name>
    <message>
        <source>Another download to &quot;%1&quot; is running; nothing was sent. Wait until it ends, then try again.</source>
        <translation>Eine andere Übertragung an „%1“ läuft; es wurde nichts gesendet. Warten Sie, bis sie beendet ist, und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>The arrangement could not be written to the user package file, so nothing was sent. %1</source>
        <translation>Die Belegung konnte nicht in die Benutzerpaketdatei geschrieben werden, daher wurde nichts gesendet. %1</translation>
    </message>
    <message>
        <source>%1 Then download again.</source>
        <translation>%1 Übertragen Sie danach erneut.</translation>
    </message>
    <message>
        <source>%1 Nothing was sent.</source>
        <translation>%1 Es wurde nichts gesendet.</translation>
    </message>
    <message>
        <source>The user package file could not be read, so nothing was sent. %1</source>
        <translation>Die Benutzerpaketdatei konnte nicht gelesen werden, daher wurde nichts gesendet. %1</translation>
    </message>
    <message>
        <source>The user package file could not be read; nothing was sent.</source>
        <translation>Die Benutzerpaketdatei konnte nicht gelesen werden; es wurde nichts gesendet.</translation>
    </message>
    <message>
        <source>The user package file cannot be read as a firmware package; nothing was sent. Reset restores a fresh copy of the factory package.</source>
        <translation>Die Benutzerpaketdatei kann nicht als Firmware-Paket gelesen werden; es wurde nichts gesendet. „Zurücksetzen“ stellt eine frische Kopie des Werkspakets her.</translation>
    </message>
    <message>
        <source>No download was started, since the keyboard&apos;s download lock could not be taken: %1</source>
        <translation>Es wurde keine Übertragung gestartet, da die Übertragungssperre des Keyboards nicht gesetzt werden konnte: %1</translation>
    </message>
    <message>
        <source>The keyboard &quot;%1&quot; is no longer there (it was unplugged, or another device took its place); nothing was sent. Choose the keyboard again and retry.</source>
        <translation>Das Keyboard „%1“ ist nicht mehr vorhanden (es wurde abgezogen, oder ein anderes Gerät hat seinen Platz eingenommen); es wurde nichts gesendet. Wählen Sie das Keyboard erneut aus und versuchen Sie es noch einmal.</translation>
    </message>
</context>
<context>
    <name>tesseler::DownloadStart</name>
    <message>
        <source>Looking for keyboards; nothing was sent. Press Download again in a moment.</source>
        <translation>Keyboards werden gesucht; es wurde nichts gesendet. Drücken Sie gleich noch einmal auf „Übertragen“.</translation>
    </message>
    <message>
        <source>No download destination</source>
        <translation>Kein Ziel für die Übertragung</translation>
    </message>
    <message>
        <source>Select a valid device for downloading</source>
        <translation>Wählen Sie ein gültiges Gerät für die Übertragung aus</translation>
    </message>
    <message>
        <source>downloading</source>
        <translation>Übertragen</translation>
    </message>
    <message>
        <source>No thread could be started for the download.</source>
        <translation>Für die Übertragung konnte kein Thread gestartet werden.</translation>
    </message>
</context>
<context>
    <name>tesseler::DownloadTexts</name>
    <message numerus="yes">
        <source>The MIDI server reported %n xruns during the download: it was too busy to pass every MIDI message in time, and lost or repeated some, so the failure may not be the keyboard&apos;s. Close what loads the computer, choose a larger period, or use a synchronous server (jackd -S), then download again.</source>
        <comment>The MIDI server reported an xrun during the download: it was too busy to pass every MIDI message in time, and lost or repeated some, so the failure may not be the keyboard&apos;s. Close what loads the computer, choose a larger period, or use a synchronous server (jackd -S), then download again.</comment>
        <translation>
            <numerusform>Der MIDI-Server hat während der Übertragung %n Aussetzer (Xrun) gemeldet: er war zu ausgelastet, um jede MIDI-Nachricht rechtzeitig weiterzugeben, und hat einige verloren oder wiederholt; der Fehler liegt also womöglich nicht am Keyboard. Schließen Sie, was den Computer auslastet, wählen Sie eine größere Periode oder nutzen Sie einen synchronen Server (jackd -S), und laden Sie dann erneut herunter.</numerusform>
            <numerusform>Der MIDI-Server hat während der Übertragung %n Aussetzer (Xruns) gemeldet: er war zu ausgelastet, um jede MIDI-Nachricht rechtzeitig weiterzugeben, und hat einige verloren oder wiederholt; der Fehler liegt also womöglich nicht am Keyboard. Schließen Sie, was den Computer auslastet, wählen Sie eine größere Periode oder nutzen Sie einen synchronen Server (jackd -S), und laden Sie dann erneut herunter.</numerusform>
        </translation>
    </message>
    <message>
        <source>The keyboard&apos;s MIDI input %1 cannot be opened (MIDI error %2); nothing was sent.</source>
        <translation>Der MIDI-Eingang %1 des Keyboards kann nicht geöffnet werden (MIDI-Fehler %2); es wurde nichts gesendet.</translation>
    </message>
    <message>
        <source>Download Complete</source>
        <translation>Übertragung abgeschlossen</translation>
    </message>
    <message>
        <source>Please power off and power on your Tavrin/Olvane now</source>
        <translation>Bitte schalten Sie Ihr Tavrin/Olvane jetzt aus und wieder ein</translation>
    </message>
    <message>
        <source>Download did not complete successfully</source>
        <translation>Die Übertragung wurde nicht erfolgreich abgeschlossen</translation>
    </message>
    <message>
        <source>Please power off and power on your Tavrin/Olvane and re-download the firmware</source>
        <translation>Bitte schalten Sie Ihr Tavrin/Olvane aus und wieder ein und übertragen Sie die Firmware erneut</translation>
    </message>
    <message>
        <source>Product Reset</source>
        <translation>Gerät zurücksetzen</translation>
    </message>
    <message>
        <source>Download did not start</source>
        <translation>Übertragung nicht gestartet</translation>
    </message>
    <message>
        <source>The keyboard did not start its loader; nothing was sent. Check that it is connected and switched on, then try again.</source>
        <translation>Das Keyboard hat seinen Update-Modus nicht gestartet; es wurde nichts gesendet. Prüfen Sie, ob es angeschlossen und eingeschaltet ist, und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>The keyboard did not answer the loader request in time; nothing was sent, but it may be waiting in its loader. Please power off and power on your Tavrin/Olvane, then try again.</source>
        <translation>Das Keyboard hat auf die Anfrage nach seinem Update-Modus nicht rechtzeitig geantwortet; es wurde nichts gesendet, aber es wartet womöglich im Update-Modus. Bitte schalten Sie Ihr Tavrin/Olvane aus und wieder ein und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>Download not started</source>
        <translation>Übertragung nicht begonnen</translation>
    </message>
</context>
<context>
    <name>tesseler::DownloadThread</name>
    <message>
        <source>The keyboard &quot;%1&quot; asked to be reset before its loader would start; nothing was sent.</source>
        <translation>Das Keyboard „%1“ muss zurückgesetzt werden, bevor es seinen Update-Modus startet; es wurde nichts gesendet.</translation>
    </message>
    <message>
        <source>Keyboard: %1</source>
        <translation>Keyboard: %1</translation>
    </message>
    <message>
        <source>After the last of %1 frames: %2.</source>
        <translation>Nach dem letzten von %1 Datenblöcken: %2.</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>Frame %1 of %2 was refused with status %3 (0x%4).</source>
        <translation>Datenblock %1 von %2 wurde mit Status %3 (0x%4) abgelehnt.</translation>
    </message>
    <message>
        <source>Frame %1 of %2: %3.</source>
        <translation>Datenblock %1 von %2: %3.</translation>
    </message>
</context>
<context>
    <name>tesseler::FileBytes</name>
    <message>
        <source>it is a folder, not a regular file</source>
        <translation>es ist ein Ordner, keine reguläre Datei</translation>
    </message>
    <message>
        <source>it is a named pipe, not a regular file</source>
        <translation>es ist eine benannte Pipe, keine reguläre Datei</translation>
    </message>
    <message>
        <source>it is a device, not a regular file</source>
        <translation>es ist ein Gerät, keine reguläre Datei</translation>
    </message>
    <message>
        <source>it is a socket, not a regular file</source>
        <translation>es ist ein Socket, keine reguläre Datei</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>es ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>cannot write: %1</source>
        <translation>Schreiben nicht möglich: %1</translation>
    </message>
    <message>
        <source>cannot read: %1</source>
        <translation>Lesen nicht möglich: %1</translation>
    </message>
    <message>
        <source>cannot open: %1</source>
        <translation>Öffnen nicht möglich: %1</translation>
    </message>
    <message>
        <source>cannot write: %1; nothing was written</source>
        <translation>Schreiben nicht möglich: %1; es wurde nichts geschrieben</translation>
    </message>
    <message>
        <source>cannot create a file beside it: %1</source>
        <translation>daneben kann keine Datei angelegt werden: %1</translation>
    </message>
    <message>
        <source>cannot keep its permissions: %1</source>
        <translation>ihre Zugriffsrechte können nicht übernommen werden: %1</translation>
    </message>
    <message>
        <source>cannot flush to disk: %1</source>
        <translation>Schreiben auf den Datenträger nicht möglich: %1</translation>
    </message>
    <message>
        <source>cannot replace: %1</source>
        <translation>Ersetzen nicht möglich: %1</translation>
    </message>
</context>
<context>
    <name>tesseler::FileError</name>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>tesseler::FirmwareDownloader</name>
    <message>
        <source>stopped on request</source>
        <translation>auf Anforderung abgebrochen</translation>
    </message>
    <message>
        <source>No reply</source>
        <translation>Keine Antwort</translation>
    </message>
    <message>
        <source>Sending failed</source>
        <translation>Senden fehlgeschlagen</translation>
    </message>
    <message>
        <source>the keyboard answered twice</source>
        <translation>das Keyboard hat zweimal geantwortet</translation>
    </message>
    <message>
        <source>the keyboard answered before it was asked</source>
        <translation>das Keyboard hat geantwortet, bevor es gefragt wurde</translation>
    </message>
</context>
<context>
    <name>tesseler::KeyboardList</name>
    <message>
        <source>Looking for keyboards…</source>
        <translation>Keyboards werden gesucht…</translation>
    </message>
    <message>
        <source>&lt;None&gt;</source>
        <translation>&lt;Keines&gt;</translation>
    </message>
    <message>
        <source>No JACK server is running and the kernel has no ALSA sequencer</source>
        <translation>Es läuft kein JACK-Server, und der Kernel hat keinen ALSA-Sequencer</translation>
    </message>
    <message>
        <source>No JACK server is running</source>
        <translation>Es läuft kein JACK-Server</translation>
    </message>
    <message>
        <source>The ALSA sequencer cannot be opened</source>
        <translation>Der ALSA-Sequencer lässt sich nicht öffnen</translation>
    </message>
    <message>
        <source>The MIDI system cannot be reached</source>
        <translation>Das MIDI-System ist nicht erreichbar</translation>
    </message>
    <message>
        <source>%1 (busy)</source>
        <translation>%1 (belegt)</translation>
    </message>
    <message>
        <source>Another download to this keyboard is running.</source>
        <translation>Eine andere Übertragung an dieses Keyboard läuft.</translation>
    </message>
    <message numerus="yes">
        <source>%n keyboard(s) found</source>
        <translation>
            <numerusform>%n Keyboard gefunden</numerusform>
            <numerusform>%n Keyboards gefunden</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 holds the arrangement sent %2.</source>
        <translation>%1 enthält das am %2 gesendete Arrangement.</translation>
    </message>
    <message>
        <source>It came from %1.</source>
        <translation>Es stammt aus %1.</translation>
    </message>
    <message>
        <source>%1 is half-written: its last download (%2) was stopped after %3 of %4 frames. Power it off and on and download again.</source>
        <translation>%1 ist halb beschrieben: Die letzte Übertragung (%2) wurde nach %3 von %4 Blöcken abgebrochen. Schalten Sie es aus und wieder ein und übertragen Sie erneut.</translation>
    </message>
    <message>
        <source>%1 is half-written: its last download (%2) failed at frame %3 of %4 (%5). Power it off and on and download again.</source>
        <translation>%1 ist halb beschrieben: Die letzte Übertragung (%2) scheiterte bei Block %3 von %4 (%5). Schalten Sie es aus und wieder ein und übertragen Sie erneut.</translation>
    </message>
    <message>
        <source>Nothing was downloaded to %1 yet.</source>
        <translation>Auf %1 wurde noch nichts übertragen.</translation>
    </message>
    <message>
        <source>%1 (half-written)</source>
        <translation>%1 (halb beschrieben)</translation>
    </message>
</context>
<context>
    <name>tesseler::MainMenus</name>
    <message>
        <source>Recent &amp;arrangement files</source>
        <translation>&amp;Zuletzt verwendete Belegungsdateien</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Load...</source>
        <translation>&amp;Laden...</translation>
    </message>
    <message>
        <source>&amp;Save...</source>
        <translation>&amp;Speichern...</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>B&amp;eenden</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Copy Program</source>
        <translation>Programm &amp;kopieren</translation>
    </message>
    <message>
        <source>&amp;Paste Program on Slot</source>
        <translation>Programm auf Platz &amp;einfügen</translation>
    </message>
    <message>
        <source>Res&amp;tore factory program</source>
        <translation>&amp;Werksprogramm wiederherstellen</translation>
    </message>
    <message>
        <source>&amp;Find...</source>
        <translation>&amp;Suchen...</translation>
    </message>
    <message>
        <source>&amp;Keyboard</source>
        <translation>&amp;Keyboard</translation>
    </message>
    <message>
        <source>&amp;Download</source>
        <translation>&amp;Übertragen</translation>
    </message>
    <message>
        <source>&amp;Info...</source>
        <translation>&amp;Info...</translation>
    </message>
    <message>
        <source>&amp;Rescan Devices</source>
        <translation>&amp;Geräte neu suchen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;About Norvale Program Tesseler...</source>
        <translation>&amp;Über Norvale Program Tesseler...</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>&amp;Undo %1</source>
        <translation>&amp;Rückgängig: %1</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>Wieder&amp;herstellen</translation>
    </message>
    <message>
        <source>&amp;Redo %1</source>
        <translation>Wieder&amp;herstellen: %1</translation>
    </message>
</context>
<context>
    <name>tesseler::MainWindow</name>
    <message>
        <source>User package file replaced</source>
        <translation>Benutzerpaketdatei ersetzt</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>Übertragung fehlgeschlagen</translation>
    </message>
    <message>
        <source>The download stopped: %1</source>
        <translation>Die Übertragung wurde abgebrochen: %1</translation>
    </message>
    <message>
        <source>The download stopped on an error.</source>
        <translation>Die Übertragung wurde wegen eines Fehlers abgebrochen.</translation>
    </message>
    <message>
        <source>Download history</source>
        <translation>Übertragungsverlauf</translation>
    </message>
</context>
<context>
    <name>tesseler::PackageWriteOutcome</name>
    <message>
        <source>wrote %1</source>
        <translation>%1 geschrieben</translation>
    </message>
    <message>
        <source>cannot open %1 to write</source>
        <translation>%1 kann nicht zum Schreiben geöffnet werden</translation>
    </message>
    <message>
        <source>%1 has no program directory where the arrangement expects it; not written</source>
        <translation>%1 hat kein Programmverzeichnis an der Stelle, an der die Belegung es erwartet; nicht geschrieben</translation>
    </message>
    <message>
        <source>%1 holds a different program directory than the arrangement (mismatching bank statistics); not written</source>
        <translation>%1 enthält ein anderes Programmverzeichnis als die Belegung (abweichende Bankstatistik); nicht geschrieben</translation>
    </message>
</context>
<context>
    <name>tesseler::PresetStore</name>
    <message>
        <source>%1 is larger than any arrangement file (more than 1 MiB); nothing was changed</source>
        <translation>%1 ist größer als jede Belegungsdatei (mehr als 1 MiB); es wurde nichts geändert</translation>
    </message>
    <message>
        <source>no line of %1 names a slot; nothing was changed</source>
        <translation>keine Zeile von %1 nennt einen Platz; es wurde nichts geändert</translation>
    </message>
    <message>
        <source>it was kept as it is and nothing was sent</source>
        <translation>sie wurde unverändert belassen und es wurde nichts gesendet</translation>
    </message>
    <message>
        <source>cannot move it aside: %1</source>
        <translation>sie kann nicht beiseitegelegt werden: %1</translation>
    </message>
    <message>
        <source>the file ends before the program directory at position %1</source>
        <translation>die Datei endet vor dem Programmverzeichnis an Position %1</translation>
    </message>
    <message>
        <source>the file ends inside the program directory&apos;s header</source>
        <translation>die Datei endet im Kopf des Programmverzeichnisses</translation>
    </message>
    <message>
        <source>the file ends inside the program directory&apos;s entries</source>
        <translation>die Datei endet in den Einträgen des Programmverzeichnisses</translation>
    </message>
</context>
<context>
    <name>tesseler::UserFolderLock</name>
    <message>
        <source>cannot make the folder for the lock: %1</source>
        <translation>der Ordner für die Sperre kann nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>cannot open the lock file: %1</source>
        <translation>die Sperrdatei kann nicht geöffnet werden: %1</translation>
    </message>
    <message>
        <source>cannot lock: %1</source>
        <translation>Sperren nicht möglich: %1</translation>
    </message>
</context>
<context>
    <name>tesseler::UserPackageCheck</name>
    <message>
        <source>bank %1, program %2</source>
        <translation>Bank %1, Programm %2</translation>
    </message>
    <message>
        <source>%1 bytes shorter than the factory package</source>
        <translation>%1 Bytes kürzer als das Werkspaket</translation>
    </message>
    <message>
        <source>%1 bytes longer than the factory package</source>
        <translation>%1 Bytes länger als das Werkspaket</translation>
    </message>
    <message>
        <source>package magic differs at package position %1</source>
        <translation>Paketkennung weicht an Paketposition %1 ab</translation>
    </message>
    <message>
        <source>base address %1 instead of %2</source>
        <translation>Basisadresse %1 statt %2</translation>
    </message>
    <message>
        <source>reserved byte at package position %1 is not %2</source>
        <translation>reserviertes Byte an Paketposition %1 ist nicht %2</translation>
    </message>
    <message>
        <source>firmware image differs at package position %1</source>
        <translation>Firmware-Abbild weicht an Paketposition %1 ab</translation>
    </message>
    <message>
        <source>program directory header differs at package position %1</source>
        <translation>Kopf des Programmverzeichnisses weicht an Paketposition %1 ab</translation>
    </message>
    <message>
        <source>firmware set name differs at package position %1</source>
        <translation>Name des Firmware-Satzes weicht an Paketposition %1 ab</translation>
    </message>
    <message>
        <source>program data differs at package position %1</source>
        <translation>Programmdaten weichen an Paketposition %1 ab</translation>
    </message>
    <message>
        <source>entry %1 names %2 where the factory has %3</source>
        <translation>Eintrag %1 nennt %2, wo das Werk %3 hat</translation>
    </message>
    <message>
        <source>%1 names no factory program: offset %2, size %3</source>
        <translation>%1 nennt kein Werksprogramm: Offset %2, Größe %3</translation>
    </message>
</context>
<context>
    <name>tesseler::UserPackageReplacement</name>
    <message>
        <source>its program directory names a slot twice</source>
        <translation>ihr Programmverzeichnis nennt einen Platz doppelt</translation>
    </message>
    <message>
        <source>its program directory runs past the end of the file</source>
        <translation>ihr Programmverzeichnis reicht über das Dateiende hinaus</translation>
    </message>
    <message>
        <source>it holds no program directory</source>
        <translation>sie enthält kein Programmverzeichnis</translation>
    </message>
    <message>
        <source>it cannot be read</source>
        <translation>sie kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>its size is wrong</source>
        <translation>ihre Größe ist falsch</translation>
    </message>
    <message>
        <source>its package header is not the factory package&apos;s</source>
        <translation>ihr Paketkopf ist nicht der des Werkspakets</translation>
    </message>
    <message>
        <source>its firmware is not this program&apos;s factory firmware</source>
        <translation>ihre Firmware ist nicht die Werks-Firmware dieses Programms</translation>
    </message>
    <message>
        <source>its program directory does not fit this program&apos;s firmware</source>
        <translation>ihr Programmverzeichnis passt nicht zur Firmware dieses Programms</translation>
    </message>
    <message>
        <source>the factory package built into this program holds no program directory to check it against</source>
        <translation>das in dieses Programm eingebaute Werkspaket enthält kein Programmverzeichnis, mit dem sie geprüft werden könnte</translation>
    </message>
    <message>
        <source>The user package file %1 could not be used: %2. It was moved to %3 and replaced by a fresh copy of the factory package. %4 of %5 slots were carried over. Check the arrangement; nothing was sent to the keyboard.</source>
        <translation>Die Benutzerpaketdatei %1 konnte nicht verwendet werden: %2. Sie wurde nach %3 verschoben und durch eine frische Kopie des Werkspakets ersetzt. %4 von %5 Plätzen wurden übernommen. Prüfen Sie die Belegung; an das Keyboard wurde nichts gesendet.</translation>
    </message>
    <message>
        <source>The user package file %1 could not be used: %2. It could not be replaced: %3.</source>
        <translation>Die Benutzerpaketdatei %1 konnte nicht verwendet werden: %2. Sie konnte nicht ersetzt werden: %3.</translation>
    </message>
</context>
</TS>
