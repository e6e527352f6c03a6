<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>FeedUpdater</name>
    <message>
        <source>No update feed is configured.</source>
        <translation>Es ist keine Quelle für Aktualisierungen eingerichtet.</translation>
    </message>
    <message>
        <source>The update feed did not arrive in time.</source>
        <translation>Die Quelle für Aktualisierungen hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>The update feed is too large.</source>
        <translation>Die Antwort der Quelle für Aktualisierungen ist zu groß.</translation>
    </message>
    <message>
        <source>The update feed lists no version.</source>
        <translation>Die Quelle für Aktualisierungen nennt keine Version.</translation>
    </message>
    <message>
        <source>The update check failed: %1</source>
        <translation>Die Suche nach Aktualisierungen ist fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>A new version of %1 is available: %2 (you have %3).</source>
        <translation>Eine neue Version von %1 ist verfügbar: %2 (installiert ist %3).</translation>
    </message>
    <message>
        <source>Get the new version</source>
        <translation>Neue Version herunterladen</translation>
    </message>
    <message>
        <source>%1 is up to date.</source>
        <translation>%1 ist auf dem neuesten Stand.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Softwareaktualisierung</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>GenericToolWidget</name>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
</context>
<context>
    <name>HueDialog</name>
    <message>
        <source>Select Hue</source>
        <translation>Farbton auswählen</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Farbton</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>offline, click to re-connect</source>
        <translation>Offline – zum erneuten Verbinden klicken</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Wird aktualisiert …</translation>
    </message>
    <message>
        <source>Your applications, plug-ins, workflows, and signature editions:</source>
        <translation>Ihre Anwendungen, Plug-ins, Workflows und Signature-Editionen:</translation>
    </message>
    <message>
        <source>Your applications and plug-ins:</source>
        <translation>Ihre Anwendungen und Plug-ins:</translation>
    </message>
    <message>
        <source>Tools you might love:</source>
        <translation>Werkzeuge, die Ihnen gefallen könnten:</translation>
    </message>
    <message>
        <source>A new version of the Apps Manager is available.  Click to update.</source>
        <translation>Eine neue Version von Apps Manager ist verfügbar. Klicken Sie zum Aktualisieren.</translation>
    </message>
    <message>
        <source>A new version of Vorelle Manager is available.  Click to update.</source>
        <translation>Eine neue Version von Vorelle Manager ist verfügbar. Klicken Sie zum Aktualisieren.</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Skipping Too New Preset</source>
        <translation>Voreinstellung einer neueren Version wird übersprungen</translation>
    </message>
</context>
<context>
    <name>PresetManager</name>
    <message>
        <source>My %1</source>
        <translation>Mein %1</translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Deinstallieren</translation>
    </message>
</context>
<context>
    <name>ProductWidget</name>
    <message>
        <source>Icon</source>
        <translation>Symbol</translation>
    </message>
    <message>
        <source>Learn more...</source>
        <translation>Mehr erfahren …</translation>
    </message>
    <message>
        <source>v%1
up to date</source>
        <translation>v%1
aktuell</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Wird heruntergeladen …</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Deinstallieren</translation>
    </message>
    <message>
        <source>Remove %1 from this computer?</source>
        <translation>Möchten Sie %1 von diesem Computer entfernen?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Favorites</source>
        <translation>Favoriten</translation>
    </message>
    <message>
        <source>My Smart Presets</source>
        <translation>Meine Smart-Presets</translation>
    </message>
    <message>
        <source>Imported Presets</source>
        <translation>Importierte Presets</translation>
    </message>
    <message>
        <source>Light Portrait Vignette</source>
        <translation>Helle Porträtvignette</translation>
    </message>
</context>
<context>
    <name>SaveToolPresetDialog</name>
    <message>
        <source>Save preset</source>
        <translation>Voreinstellung speichern</translation>
    </message>
    <message>
        <source>Preset Name</source>
        <translation>Name der Voreinstellung</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. Please enter a different name.</source>
        <translation>Es gibt bereits eine integrierte Voreinstellung mit dem Namen „%1“. Bitte geben Sie einen anderen Namen ein.</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. Do you want to replace the existing preset with a new one?</source>
        <translation>Es gibt bereits eine Voreinstellung mit dem Namen „%1“. Möchten Sie die vorhandene Voreinstellung durch eine neue ersetzen?</translation>
    </message>
</context>
<context>
    <name>SelectiveColorWidget</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Selective Color Tool</source>
        <translation>Selektive Farbkorrektur</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Voreinstellung</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Farbton</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>Luminanz</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>Bereich</translation>
    </message>
    <message>
        <source>Feather</source>
        <translation>Weiche Kante</translation>
    </message>
    <message>
        <source>Split Color Warmth</source>
        <translation>Farbwärme teilen</translation>
    </message>
    <message>
        <source>Warm</source>
        <translation>Warm</translation>
    </message>
    <message>
        <source>Cool</source>
        <translation>Kühl</translation>
    </message>
    <message>
        <source>Selective Color</source>
        <translation>Selektive Farbe</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Product display language:</source>
        <translation>Anzeigesprache der Produkte:</translation>
    </message>
    <message>
        <source>Vorelle Manager settings</source>
        <translation>Vorelle Manager – Einstellungen</translation>
    </message>
    <message>
        <source>Apps Manager Menu</source>
        <translation>Apps Manager – Menü</translation>
    </message>
</context>
<context>
    <name>ToolHeaderWidget</name>
    <message>
        <source>Toggle effects of the tools in this group</source>
        <translation>Effekte der Werkzeuge dieser Gruppe ein- oder ausschalten</translation>
    </message>
    <message>
        <source>Reset the tools in this group</source>
        <translation>Werkzeuge dieser Gruppe zurücksetzen</translation>
    </message>
</context>
<context>
    <name>ToolPresetManager</name>
    <message>
        <source>The preset file &quot;%1&quot; cannot be opened: %2</source>
        <translation>Die Voreinstellungsdatei „%1“ kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; is damaged (line %2): %3</source>
        <translation>Die Voreinstellungsdatei „%1“ ist beschädigt (Zeile %2): %3</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not a preset of this tool.</source>
        <translation>Die Datei „%1“ ist keine Voreinstellung dieses Werkzeugs.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be used as a preset name.</source>
        <translation>„%1“ kann nicht als Name einer Voreinstellung verwendet werden.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be made.</source>
        <translation>Der Ordner „%1“ kann nicht erstellt werden.</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; cannot be written: %2</source>
        <translation>Die Voreinstellungsdatei „%1“ kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>the disk is full or the file is too large</source>
        <translation>der Datenträger ist voll oder die Datei ist zu groß</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted.</source>
        <translation>Die Voreinstellung „%1“ kann nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted: %2</source>
        <translation>Die Voreinstellung „%1“ kann nicht gelöscht werden: %2</translation>
    </message>
</context>
<context>
    <name>ToolPresetWidget</name>
    <message>
        <source>Save preset...</source>
        <translation>Voreinstellung speichern...</translation>
    </message>
    <message>
        <source>Delete preset</source>
        <translation>Voreinstellung löschen</translation>
    </message>
    <message>
        <source>Export preset...</source>
        <translation>Voreinstellung exportieren...</translation>
    </message>
    <message>
        <source>Import preset...</source>
        <translation>Voreinstellung importieren...</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Voreinstellung</translation>
    </message>
    <message>
        <source>Export to file…</source>
        <translation>In Datei exportieren…</translation>
    </message>
    <message>
        <source>Import preset</source>
        <translation>Voreinstellung importieren</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>Es gibt bereits eine integrierte Voreinstellung mit dem Namen „%1“. Sie wird als %2 gespeichert.</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>Es gibt bereits eine Voreinstellung mit dem Namen „%1“. Sie wird als %2 gespeichert.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Information</translation>
    </message>
</context>
</TS>
