<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>FeedUpdater</name>
    <message>
        <source>No update feed is configured.</source>
        <translation>Aucune source de mises à jour n&apos;est configurée.</translation>
    </message>
    <message>
        <source>The update feed did not arrive in time.</source>
        <translation>La source des mises à jour n&apos;a pas répondu à temps.</translation>
    </message>
    <message>
        <source>The update feed is too large.</source>
        <translation>La réponse de la source des mises à jour est trop volumineuse.</translation>
    </message>
    <message>
        <source>The update feed lists no version.</source>
        <translation>La source des mises à jour n&apos;indique aucune version.</translation>
    </message>
    <message>
        <source>The update check failed: %1</source>
        <translation>La recherche de mises à jour a échoué : %1</translation>
    </message>
    <message>
        <source>A new version of %1 is available: %2 (you have %3).</source>
        <translation>Une nouvelle version de %1 est disponible : %2 (version installée : %3).</translation>
    </message>
    <message>
        <source>Get the new version</source>
        <translation>Obtenir la nouvelle version</translation>
    </message>
    <message>
        <source>%1 is up to date.</source>
        <translation>%1 est à jour.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Mise à jour du logiciel</translation>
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
        <translation>Aucun</translation>
    </message>
</context>
<context>
    <name>HueDialog</name>
    <message>
        <source>Select Hue</source>
        <translation>Choisir la teinte</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Teinte</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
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
        <translation>Hors ligne – cliquez pour vous reconnecter</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Mise à jour en cours…</translation>
    </message>
    <message>
        <source>Your applications, plug-ins, workflows, and signature editions:</source>
        <translation>Vos applications, plug-ins, workflows et éditions Signature :</translation>
    </message>
    <message>
        <source>Your applications and plug-ins:</source>
        <translation>Vos applications et plug-ins :</translation>
    </message>
    <message>
        <source>Tools you might love:</source>
        <translation>Des outils qui pourraient vous plaire :</translation>
    </message>
    <message>
        <source>A new version of the Apps Manager is available.  Click to update.</source>
        <translation>Une nouvelle version d&apos;Apps Manager est disponible. Cliquez pour mettre à jour.</translation>
    </message>
    <message>
        <source>A new version of Vorelle Manager is available.  Click to update.</source>
        <translation>Une nouvelle version de Vorelle Manager est disponible. Cliquez pour mettre à jour.</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Skipping Too New Preset</source>
        <translation>Préréglage trop récent ignoré</translation>
    </message>
</context>
<context>
    <name>PresetManager</name>
    <message>
        <source>My %1</source>
        <translation>Mon %1</translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>Install</source>
        <translation>Installer</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Mettre à jour</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Désinstaller</translation>
    </message>
</context>
<context>
    <name>ProductWidget</name>
    <message>
        <source>Icon</source>
        <translation>Icône</translation>
    </message>
    <message>
        <source>Learn more...</source>
        <translation>En savoir plus…</translation>
    </message>
    <message>
        <source>v%1
up to date</source>
        <translation>v%1
à jour</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Téléchargement…</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Désinstaller</translation>
    </message>
    <message>
        <source>Remove %1 from this computer?</source>
        <translation>Voulez-vous désinstaller %1 de cet ordinateur ?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Favorites</source>
        <translation>Favoris</translation>
    </message>
    <message>
        <source>My Smart Presets</source>
        <translation>Mes préréglages intelligents</translation>
    </message>
    <message>
        <source>Imported Presets</source>
        <translation>Préréglages importés</translation>
    </message>
    <message>
        <source>Light Portrait Vignette</source>
        <translation>Vignette portrait claire</translation>
    </message>
</context>
<context>
    <name>SaveToolPresetDialog</name>
    <message>
        <source>Save preset</source>
        <translation>Enregistrer le préréglage</translation>
    </message>
    <message>
        <source>Preset Name</source>
        <translation>Nom du préréglage</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. Please enter a different name.</source>
        <translation>Un préréglage intégré nommé « %1 » existe déjà. Veuillez saisir un autre nom.</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. Do you want to replace the existing preset with a new one?</source>
        <translation>Un préréglage nommé « %1 » existe déjà. Voulez-vous remplacer le préréglage existant par un nouveau ?</translation>
    </message>
</context>
<context>
    <name>SelectiveColorWidget</name>
    <message>
        <source>Form</source>
        <translation>Formulaire</translation>
    </message>
    <message>
        <source>Selective Color Tool</source>
        <translation>Outil de couleur sélective</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Préréglage</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Teinte</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>Luminance</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>Plage</translation>
    </message>
    <message>
        <source>Feather</source>
        <translation>Adoucissement</translation>
    </message>
    <message>
        <source>Split Color Warmth</source>
        <translation>Chaleur des couleurs divisée</translation>
    </message>
    <message>
        <source>Warm</source>
        <translation>Chaud</translation>
    </message>
    <message>
        <source>Cool</source>
        <translation>Froid</translation>
    </message>
    <message>
        <source>Selective Color</source>
        <translation>Couleur sélective</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Product display language:</source>
        <translation>Langue d&apos;affichage des produits :</translation>
    </message>
    <message>
        <source>Vorelle Manager settings</source>
        <translation>Paramètres de Vorelle Manager</translation>
    </message>
    <message>
        <source>Apps Manager Menu</source>
        <translation>Menu d&apos;Apps Manager</translation>
    </message>
</context>
<context>
    <name>ToolHeaderWidget</name>
    <message>
        <source>Toggle effects of the tools in this group</source>
        <translation>Activer ou désactiver les effets des outils de ce groupe</translation>
    </message>
    <message>
        <source>Reset the tools in this group</source>
        <translation>Réinitialiser les outils de ce groupe</translation>
    </message>
</context>
<context>
    <name>ToolPresetManager</name>
    <message>
        <source>The preset file &quot;%1&quot; cannot be opened: %2</source>
        <translation>Impossible d’ouvrir le fichier de préréglage « %1 » : %2</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; is damaged (line %2): %3</source>
        <translation>Le fichier de préréglage « %1 » est endommagé (ligne %2) : %3</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not a preset of this tool.</source>
        <translation>Le fichier « %1 » n’est pas un préréglage de cet outil.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be used as a preset name.</source>
        <translation>« %1 » ne peut pas être utilisé comme nom de préréglage.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be made.</source>
        <translation>Impossible de créer le dossier « %1 ».</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; cannot be written: %2</source>
        <translation>Impossible d’écrire le fichier de préréglage « %1 » : %2</translation>
    </message>
    <message>
        <source>the disk is full or the file is too large</source>
        <translation>le disque est plein ou le fichier est trop volumineux</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted.</source>
        <translation>Impossible de supprimer le préréglage « %1 ».</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted: %2</source>
        <translation>Impossible de supprimer le préréglage « %1 » : %2</translation>
    </message>
</context>
<context>
    <name>ToolPresetWidget</name>
    <message>
        <source>Save preset...</source>
        <translation>Enregistrer le préréglage...</translation>
    </message>
    <message>
        <source>Delete preset</source>
        <translation>Supprimer le préréglage</translation>
    </message>
    <message>
        <source>Export preset...</source>
        <translation>Exporter le préréglage...</translation>
    </message>
    <message>
        <source>Import preset...</source>
        <translation>Importer un préréglage...</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Préréglage</translation>
    </message>
    <message>
        <source>Export to file…</source>
        <translation>Exporter vers un fichier…</translation>
    </message>
    <message>
        <source>Import preset</source>
        <translation>Importer un préréglage</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>Un préréglage intégré nommé « %1 » existe déjà. Il sera enregistré sous le nom %2.</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>Un préréglage nommé « %1 » existe déjà. Il sera enregistré sous le nom %2.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Information</translation>
    </message>
</context>
</TS>
