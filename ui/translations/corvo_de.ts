<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>KxOptionTable</name>
    <message>
        <source>where the presentations come from: a folder with a mask, one file, or an address</source>
        <translation>woher die Präsentationen kommen: ein Ordner mit Maske, eine Datei oder eine Adresse</translation>
    </message>
    <message>
        <source>also search the subfolders of the source folder</source>
        <translation>auch die Unterordner des Quellordners durchsuchen</translation>
    </message>
    <message>
        <source>the folder the converted files are written to</source>
        <translation>der Ordner, in den die konvertierten Dateien geschrieben werden</translation>
    </message>
    <message>
        <source>how many files convert at once</source>
        <translation>wie viele Dateien gleichzeitig konvertiert werden</translation>
    </message>
    <message>
        <source>an existing target: write over it, write beside it, or skip the file</source>
        <translation>ein vorhandenes Ziel: überschreiben, daneben schreiben oder die Datei auslassen</translation>
    </message>
    <message>
        <source>keep the source&apos;s subfolders below the target folder</source>
        <translation>die Unterordner der Quelle unter dem Zielordner beibehalten</translation>
    </message>
    <message>
        <source>a .ppt with a macro project becomes .pptm</source>
        <translation>eine .ppt mit Makroprojekt wird zu .pptm</translation>
    </message>
    <message>
        <source>the converted file gets the source&apos;s file times</source>
        <translation>die konvertierte Datei erhält die Dateizeiten der Quelle</translation>
    </message>
    <message>
        <source>delete the source after a successful conversion</source>
        <translation>die Quelle nach erfolgreicher Konvertierung löschen</translation>
    </message>
    <message>
        <source>after success rename the source to its name followed by this text</source>
        <translation>nach Erfolg die Quelle in ihren Namen gefolgt von diesem Text umbenennen</translation>
    </message>
    <message>
        <source>run without a window</source>
        <translation>ohne Fenster laufen</translation>
    </message>
    <message>
        <source>the window converts as soon as it opens and closes afterwards</source>
        <translation>das Fenster konvertiert, sobald es geöffnet ist, und schließt sich danach</translation>
    </message>
    <message>
        <source>above 0: the window waits this long after a run and runs again</source>
        <translation>über 0: das Fenster wartet nach einem Lauf so lange und läuft erneut</translation>
    </message>
    <message>
        <source>the file that receives one line per converted file</source>
        <translation>die Datei, die eine Zeile je konvertierter Datei erhält</translation>
    </message>
    <message>
        <source>a further regular expression the full path must match</source>
        <translation>ein weiterer regulärer Ausdruck, dem der volle Pfad entsprechen muss</translation>
    </message>
    <message>
        <source>leave out hidden files</source>
        <translation>versteckte Dateien auslassen</translation>
    </message>
    <message>
        <source>open the presentations read-only</source>
        <translation>die Präsentationen schreibgeschützt öffnen</translation>
    </message>
    <message>
        <source>links to files of the source&apos;s extension point at the target&apos;s extension</source>
        <translation>Verweise auf Dateien mit der Endung der Quelle zeigen auf die Endung des Ziels</translation>
    </message>
    <message>
        <source>.ppt sources become fresh .new.ppt files</source>
        <translation>.ppt-Quellen werden zu neuen .new.ppt-Dateien</translation>
    </message>
    <message>
        <source>do not restart the presentation application for each file</source>
        <translation>die Präsentationsanwendung nicht für jede Datei neu starten</translation>
    </message>
    <message>
        <source>seconds one document may take to open or save; 0 for no limit</source>
        <translation>Sekunden, die ein Dokument zum Öffnen oder Speichern brauchen darf; 0 für keine Grenze</translation>
    </message>
    <message>
        <source>a console run ends with 1 when a file failed or the log could not be written, 2 when it could not start</source>
        <translation>ein Konsolenlauf endet mit 1, wenn eine Datei fehlschlug oder das Protokoll nicht geschrieben werden konnte, mit 2, wenn er nicht starten konnte</translation>
    </message>
    <message>
        <source>resident memory an office process may use while it converts a file; 0 for no limit</source>
        <translation>Arbeitsspeicher, den ein Office-Prozess belegen darf, während er eine Datei konvertiert; 0 für keine Grenze</translation>
    </message>
    <message>
        <source>k/n: convert only the k-th of n disjoint shares of the files (by a hash of each file&apos;s path below the source folder)</source>
        <translation>k/n: nur den k-ten von n getrennten Anteilen der Dateien konvertieren (nach einem Hash des Pfads jeder Datei unterhalb des Quellordners)</translation>
    </message>
    <message>
        <source>with a list source (Source=@list): the folder listed files keep their subfolders below and are shared out by; empty: file names only</source>
        <translation>bei einer Listenquelle (Source=@list): der Ordner, unter dem aufgeführte Dateien ihre Unterordner behalten und nach dem sie aufgeteilt werden; leer: nur die Dateinamen</translation>
    </message>
    <message>
        <source>a folder shared by runs writing into one target: each target is claimed there once and never written by two runs</source>
        <translation>ein Ordner, den Läufe in dasselbe Ziel gemeinsam nutzen: jedes Ziel wird dort einmal beansprucht und nie von zwei Läufen geschrieben</translation>
    </message>
</context>
<context>
    <name>TkxFrmCfg</name>
    <message>
        <source>Config</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Please add/delete/modify the options by yourself</source>
        <translation>Bitte fügen Sie die Optionen selbst hinzu, löschen oder ändern Sie sie</translation>
    </message>
    <message>
        <source>Every option; double-click one to add it with its default</source>
        <translation>Alle Optionen; Doppelklick fügt eine mit ihrem Standardwert hinzu</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Click here to see the details about the options</source>
        <translation>Hier klicken, um Einzelheiten zu den Optionen zu sehen</translation>
    </message>
    <message>
        <source>Option</source>
        <translation>Option</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Meaning</source>
        <translation>Bedeutung</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(leer)</translation>
    </message>
    <message>
        <source>%1 lines are not read as written; %2</source>
        <translation>%1 Zeilen werden nicht wie geschrieben gelesen; %2</translation>
    </message>
</context>
<context>
    <name>TkxFrmMain</name>
    <message>
        <source>Choose or drag &amp; drop source folder or file(s)</source>
        <translation>Quellordner oder Datei(en) wählen oder hierher ziehen</translation>
    </message>
    <message>
        <source>Choose or drag &amp; drop target folder</source>
        <translation>Zielordner wählen oder hierher ziehen</translation>
    </message>
    <message>
        <source>Drag &amp; drop file(s) here and click &quot;Convert&quot; to convert them</source>
        <translation>Datei(en) hierher ziehen und auf „Konvertieren“ klicken, um sie zu konvertieren</translation>
    </message>
    <message>
        <source>&amp;Convert</source>
        <translation>&amp;Konvertieren</translation>
    </message>
    <message>
        <source>Convert the file(s) instantly</source>
        <translation>Die Datei(en) sofort konvertieren</translation>
    </message>
    <message>
        <source>Sto&amp;p</source>
        <translation>&amp;Stopp</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Open a batch project</source>
        <translation>Ein Stapelprojekt öffnen</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <source>New a batch project</source>
        <translation>Ein neues Stapelprojekt anlegen</translation>
    </message>
    <message>
        <source>Config</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Config the options of the batch project</source>
        <translation>Die Optionen des Stapelprojekts einstellen</translation>
    </message>
    <message>
        <source>Sa&amp;ve</source>
        <translation>S&amp;peichern</translation>
    </message>
    <message>
        <source>Save the batch project</source>
        <translation>Das Stapelprojekt speichern</translation>
    </message>
    <message>
        <source>Save &amp;As</source>
        <translation>Speichern &amp;als</translation>
    </message>
    <message>
        <source>Save the batch project as ...</source>
        <translation>Das Stapelprojekt speichern als ...</translation>
    </message>
    <message>
        <source>Check &amp;Update</source>
        <translation>Auf &amp;Updates prüfen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Startseite</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>Send us e-mail for support</source>
        <translation>Schreiben Sie uns eine E-Mail für Support</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Search files from the source folder</source>
        <translation>Dateien im Quellordner suchen</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>View the convert result</source>
        <translation>Das Ergebnis der Konvertierung anzeigen</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>&amp;Source</source>
        <translation>&amp;Quelle</translation>
    </message>
    <message>
        <source>A folder and a mask (/talks/*.ppt), a file, or an http:// address</source>
        <translation>Ein Ordner mit Maske (/vortraege/*.ppt), eine Datei oder eine http://-Adresse</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Choose a folder and click &quot;Search&quot; to list files</source>
        <translation>Einen Ordner wählen und auf „Suchen“ klicken, um Dateien aufzulisten</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Choose file(s) and click &quot;Convert&quot; to convert them</source>
        <translation>Datei(en) wählen und auf „Konvertieren“ klicken, um sie zu konvertieren</translation>
    </message>
    <message>
        <source>Su&amp;b folders</source>
        <translation>Unter&amp;ordner</translation>
    </message>
    <message>
        <source>&amp;Target</source>
        <translation>&amp;Ziel</translation>
    </message>
    <message>
        <source>The folder that receives the converted files (/talks/out/)</source>
        <translation>Der Ordner, der die konvertierten Dateien erhält (/vortraege/neu/)</translation>
    </message>
    <message>
        <source>Choose a target folder to save the converted file(s)</source>
        <translation>Einen Zielordner für die konvertierte(n) Datei(en) wählen</translation>
    </message>
    <message>
        <source>Browse Files</source>
        <translation>Dateien wählen</translation>
    </message>
    <message>
        <source>View  Source</source>
        <translation>Quellordner  anzeigen</translation>
    </message>
    <message>
        <source>Open Source</source>
        <translation>Quelle öffnen</translation>
    </message>
    <message>
        <source>View  Output</source>
        <translation>Ausgabe  anzeigen</translation>
    </message>
    <message>
        <source>Export the List</source>
        <translation>Die Liste exportieren</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keines</translation>
    </message>
    <message>
        <source>Log File</source>
        <translation>Protokolldatei</translation>
    </message>
</context>
<context>
    <name>TkxOptionCheck</name>
    <message>
        <source>True or False</source>
        <translation>True oder False</translation>
    </message>
    <message>
        <source>a whole number</source>
        <translation>eine ganze Zahl</translation>
    </message>
    <message>
        <source>skip, True or False</source>
        <translation>skip, True oder False</translation>
    </message>
    <message>
        <source>any text</source>
        <translation>beliebigen Text</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not of the form Key=value</source>
        <translation>„%1“ hat nicht die Form Schlüssel=Wert</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an option</source>
        <translation>„%1“ ist keine Option</translation>
    </message>
    <message>
        <source>%1 takes %2, not &quot;%3&quot;</source>
        <translation>%1 nimmt %2, nicht „%3“</translation>
    </message>
</context>
<context>
    <name>TkxResultModel</name>
    <message>
        <source>File Name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
</context>
<context>
    <name>TkxRunStatus</name>
    <message>
        <source>Show only failed rows</source>
        <translation>Nur fehlgeschlagene Zeilen zeigen</translation>
    </message>
    <message>
        <source>Open target folder</source>
        <translation>Zielordner öffnen</translation>
    </message>
    <message>
        <source>en_US</source>
        <extracomment>The locale whose digit grouping the window&apos;s numbers use.</extracomment>
        <translation>de_DE</translation>
    </message>
    <message>
        <source>%1 files found</source>
        <translation>%1 Dateien gefunden</translation>
    </message>
    <message>
        <source>Searching... %1 files</source>
        <translation>Suche... %1 Dateien</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>%1 failed</source>
        <translation>%1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>about %1 left</source>
        <translation>noch etwa %1</translation>
    </message>
    <message>
        <source>%1 converted, %2 skipped, %3 failed</source>
        <translation>%1 konvertiert, %2 ausgelassen, %3 fehlgeschlagen</translation>
    </message>
    <message>
        <source>, %1 not converted</source>
        <translation>, %1 nicht konvertiert</translation>
    </message>
    <message>
        <source>%1 files: %2 in %3</source>
        <translation>%1 Dateien: %2 in %3</translation>
    </message>
</context>
</TS>
