<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl">
<context>
    <name>FeedUpdater</name>
    <message>
        <source>No update feed is configured.</source>
        <translation>Er is geen updatebron ingesteld.</translation>
    </message>
    <message>
        <source>The update feed did not arrive in time.</source>
        <translation>De updatebron heeft niet op tijd gereageerd.</translation>
    </message>
    <message>
        <source>The update feed is too large.</source>
        <translation>Het antwoord van de updatebron is te groot.</translation>
    </message>
    <message>
        <source>The update feed lists no version.</source>
        <translation>De updatebron vermeldt geen versie.</translation>
    </message>
    <message>
        <source>The update check failed: %1</source>
        <translation>Zoeken naar updates is mislukt: %1</translation>
    </message>
    <message>
        <source>A new version of %1 is available: %2 (you have %3).</source>
        <translation>Er is een nieuwe versie van %1 beschikbaar: %2 (u hebt %3).</translation>
    </message>
    <message>
        <source>Get the new version</source>
        <translation>Nieuwe versie downloaden</translation>
    </message>
    <message>
        <source>%1 is up to date.</source>
        <translation>%1 is up-to-date.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Software bijwerken</translation>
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
        <translation>Geen</translation>
    </message>
</context>
<context>
    <name>HueDialog</name>
    <message>
        <source>Select Hue</source>
        <translation>Tint kiezen</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Tint</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuleren</translation>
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
        <translation>Offline – klik om opnieuw verbinding te maken</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Bezig met bijwerken…</translation>
    </message>
    <message>
        <source>Your applications, plug-ins, workflows, and signature editions:</source>
        <translation>Uw toepassingen, plug-ins, workflows en Signature-edities:</translation>
    </message>
    <message>
        <source>Your applications and plug-ins:</source>
        <translation>Uw toepassingen en plug-ins:</translation>
    </message>
    <message>
        <source>Tools you might love:</source>
        <translation>Tools die u misschien aanspreken:</translation>
    </message>
    <message>
        <source>A new version of the Apps Manager is available.  Click to update.</source>
        <translation>Er is een nieuwe versie van Apps Manager beschikbaar. Klik om bij te werken.</translation>
    </message>
    <message>
        <source>A new version of Vorelle Manager is available.  Click to update.</source>
        <translation>Er is een nieuwe versie van Vorelle Manager beschikbaar. Klik om bij te werken.</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Skipping Too New Preset</source>
        <translation>Te nieuwe voorinstelling overgeslagen</translation>
    </message>
</context>
<context>
    <name>PresetManager</name>
    <message>
        <source>My %1</source>
        <translation>Mijn %1</translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>Install</source>
        <translation>Installeren</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Openen</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Bijwerken</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Verwijderen</translation>
    </message>
</context>
<context>
    <name>ProductWidget</name>
    <message>
        <source>Icon</source>
        <translation>Pictogram</translation>
    </message>
    <message>
        <source>Learn more...</source>
        <translation>Meer informatie…</translation>
    </message>
    <message>
        <source>v%1
up to date</source>
        <translation>v%1
up-to-date</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Bezig met downloaden…</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Verwijderen</translation>
    </message>
    <message>
        <source>Remove %1 from this computer?</source>
        <translation>Wilt u %1 van deze computer verwijderen?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuleren</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Favorites</source>
        <translation>Favorieten</translation>
    </message>
    <message>
        <source>My Smart Presets</source>
        <translation>Mijn slimme presets</translation>
    </message>
    <message>
        <source>Imported Presets</source>
        <translation>Geïmporteerde presets</translation>
    </message>
    <message>
        <source>Light Portrait Vignette</source>
        <translation>Lichte portretvignet</translation>
    </message>
</context>
<context>
    <name>SaveToolPresetDialog</name>
    <message>
        <source>Save preset</source>
        <translation>Voorinstelling opslaan</translation>
    </message>
    <message>
        <source>Preset Name</source>
        <translation>Naam van voorinstelling</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuleren</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Opslaan</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. Please enter a different name.</source>
        <translation>Er bestaat al een ingebouwde voorinstelling met de naam &apos;%1&apos;. Voer een andere naam in.</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. Do you want to replace the existing preset with a new one?</source>
        <translation>Er bestaat al een voorinstelling met de naam &apos;%1&apos;. Wilt u de bestaande voorinstelling door een nieuwe vervangen?</translation>
    </message>
</context>
<context>
    <name>SelectiveColorWidget</name>
    <message>
        <source>Form</source>
        <translation>Formulier</translation>
    </message>
    <message>
        <source>Selective Color Tool</source>
        <translation>Selectieve kleur</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Voorinstelling</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Tint</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Verzadiging</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>Luminantie</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>Bereik</translation>
    </message>
    <message>
        <source>Feather</source>
        <translation>Verzachting</translation>
    </message>
    <message>
        <source>Split Color Warmth</source>
        <translation>Gesplitste kleurwarmte</translation>
    </message>
    <message>
        <source>Warm</source>
        <translation>Warm</translation>
    </message>
    <message>
        <source>Cool</source>
        <translation>Koel</translation>
    </message>
    <message>
        <source>Selective Color</source>
        <translation>Selectieve kleur</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Product display language:</source>
        <translation>Weergavetaal van producten:</translation>
    </message>
    <message>
        <source>Vorelle Manager settings</source>
        <translation>Instellingen van Vorelle Manager</translation>
    </message>
    <message>
        <source>Apps Manager Menu</source>
        <translation>Menu van Apps Manager</translation>
    </message>
</context>
<context>
    <name>ToolHeaderWidget</name>
    <message>
        <source>Toggle effects of the tools in this group</source>
        <translation>Effecten van de gereedschappen in deze groep in- of uitschakelen</translation>
    </message>
    <message>
        <source>Reset the tools in this group</source>
        <translation>Gereedschappen in deze groep herstellen</translation>
    </message>
</context>
<context>
    <name>ToolPresetManager</name>
    <message>
        <source>The preset file &quot;%1&quot; cannot be opened: %2</source>
        <translation>Het voorinstellingsbestand &quot;%1&quot; kan niet worden geopend: %2</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; is damaged (line %2): %3</source>
        <translation>Het voorinstellingsbestand &quot;%1&quot; is beschadigd (regel %2): %3</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not a preset of this tool.</source>
        <translation>Het bestand &quot;%1&quot; is geen voorinstelling van dit gereedschap.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be used as a preset name.</source>
        <translation>&quot;%1&quot; kan niet als naam van een voorinstelling worden gebruikt.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be made.</source>
        <translation>De map &quot;%1&quot; kan niet worden gemaakt.</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; cannot be written: %2</source>
        <translation>Het voorinstellingsbestand &quot;%1&quot; kan niet worden geschreven: %2</translation>
    </message>
    <message>
        <source>the disk is full or the file is too large</source>
        <translation>de schijf is vol of het bestand is te groot</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted.</source>
        <translation>De voorinstelling &quot;%1&quot; kan niet worden verwijderd.</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted: %2</source>
        <translation>De voorinstelling &quot;%1&quot; kan niet worden verwijderd: %2</translation>
    </message>
</context>
<context>
    <name>ToolPresetWidget</name>
    <message>
        <source>Save preset...</source>
        <translation>Voorinstelling opslaan...</translation>
    </message>
    <message>
        <source>Delete preset</source>
        <translation>Voorinstelling verwijderen</translation>
    </message>
    <message>
        <source>Export preset...</source>
        <translation>Voorinstelling exporteren...</translation>
    </message>
    <message>
        <source>Import preset...</source>
        <translation>Voorinstelling importeren...</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Voorinstelling</translation>
    </message>
    <message>
        <source>Export to file…</source>
        <translation>Exporteren naar bestand…</translation>
    </message>
    <message>
        <source>Import preset</source>
        <translation>Voorinstelling importeren</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>Er bestaat al een ingebouwde voorinstelling met de naam &apos;%1&apos;. Deze wordt opgeslagen als %2.</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>Er bestaat al een voorinstelling met de naam &apos;%1&apos;. Deze wordt opgeslagen als %2.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Informatie</translation>
    </message>
</context>
</TS>
