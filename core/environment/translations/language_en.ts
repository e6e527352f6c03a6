<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>FeedUpdater</name>
    <message>
        <source>No update feed is configured.</source>
        <translation>No update feed is configured.</translation>
    </message>
    <message>
        <source>The update feed did not arrive in time.</source>
        <translation>The update feed did not arrive in time.</translation>
    </message>
    <message>
        <source>The update feed is too large.</source>
        <translation>The update feed is too large.</translation>
    </message>
    <message>
        <source>The update feed lists no version.</source>
        <translation>The update feed lists no version.</translation>
    </message>
    <message>
        <source>The update check failed: %1</source>
        <translation>The update check failed: %1</translation>
    </message>
    <message>
        <source>A new version of %1 is available: %2 (you have %3).</source>
        <translation>A new version of %1 is available: %2 (you have %3).</translation>
    </message>
    <message>
        <source>Get the new version</source>
        <translation>Get the new version</translation>
    </message>
    <message>
        <source>%1 is up to date.</source>
        <translation>%1 is up to date.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Software Update</translation>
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
        <translation>None</translation>
    </message>
</context>
<context>
    <name>HueDialog</name>
    <message>
        <source>Select Hue</source>
        <translation>Select Hue</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Hue</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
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
        <translation>offline, click to re-connect</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Updating...</translation>
    </message>
    <message>
        <source>Your applications, plug-ins, workflows, and signature editions:</source>
        <translation>Your applications, plug-ins, workflows, and signature editions:</translation>
    </message>
    <message>
        <source>Your applications and plug-ins:</source>
        <translation>Your applications and plug-ins:</translation>
    </message>
    <message>
        <source>Tools you might love:</source>
        <translation>Tools you might love:</translation>
    </message>
    <message>
        <source>A new version of the Apps Manager is available.  Click to update.</source>
        <translation>A new version of the Apps Manager is available.  Click to update.</translation>
    </message>
    <message>
        <source>A new version of Vorelle Manager is available.  Click to update.</source>
        <translation>A new version of Vorelle Manager is available.  Click to update.</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Skipping Too New Preset</source>
        <translation>Skipping Too New Preset</translation>
    </message>
</context>
<context>
    <name>PresetManager</name>
    <message>
        <source>My %1</source>
        <translation>My %1</translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>Install</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Uninstall</translation>
    </message>
</context>
<context>
    <name>ProductWidget</name>
    <message>
        <source>Icon</source>
        <translation>Icon</translation>
    </message>
    <message>
        <source>Learn more...</source>
        <translation>Learn more...</translation>
    </message>
    <message>
        <source>v%1
up to date</source>
        <translation>v%1
up to date</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Downloading...</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Uninstall</translation>
    </message>
    <message>
        <source>Remove %1 from this computer?</source>
        <translation>Remove %1 from this computer?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Favorites</source>
        <translation>Favorites</translation>
    </message>
    <message>
        <source>My Smart Presets</source>
        <translation>My Smart Presets</translation>
    </message>
    <message>
        <source>Imported Presets</source>
        <translation>Imported Presets</translation>
    </message>
    <message>
        <source>Light Portrait Vignette</source>
        <translation>Light Portrait Vignette</translation>
    </message>
</context>
<context>
    <name>SaveToolPresetDialog</name>
    <message>
        <source>Save preset</source>
        <translation>Save preset</translation>
    </message>
    <message>
        <source>Preset Name</source>
        <translation>Preset Name</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. Please enter a different name.</source>
        <translation>A built-in preset with the name &apos;%1&apos; already exists. Please enter a different name.</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. Do you want to replace the existing preset with a new one?</source>
        <translation>A preset with the name &apos;%1&apos; already exists. Do you want to replace the existing preset with a new one?</translation>
    </message>
</context>
<context>
    <name>SelectiveColorWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Selective Color Tool</source>
        <translation>Selective Color Tool</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Preset</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Hue</translation>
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
        <translation>Range</translation>
    </message>
    <message>
        <source>Feather</source>
        <translation>Feather</translation>
    </message>
    <message>
        <source>Split Color Warmth</source>
        <translation>Split Color Warmth</translation>
    </message>
    <message>
        <source>Warm</source>
        <translation>Warm</translation>
    </message>
    <message>
        <source>Cool</source>
        <translation>Cool</translation>
    </message>
    <message>
        <source>Selective Color</source>
        <translation>Selective Color</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Product display language:</source>
        <translation>Product display language:</translation>
    </message>
    <message>
        <source>Vorelle Manager settings</source>
        <translation>Vorelle Manager settings</translation>
    </message>
    <message>
        <source>Apps Manager Menu</source>
        <translation>Apps Manager Menu</translation>
    </message>
</context>
<context>
    <name>ToolHeaderWidget</name>
    <message>
        <source>Toggle effects of the tools in this group</source>
        <translation>Toggle effects of the tools in this group</translation>
    </message>
    <message>
        <source>Reset the tools in this group</source>
        <translation>Reset the tools in this group</translation>
    </message>
</context>
<context>
    <name>ToolPresetManager</name>
    <message>
        <source>The preset file &quot;%1&quot; cannot be opened: %2</source>
        <translation>The preset file &quot;%1&quot; cannot be opened: %2</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; is damaged (line %2): %3</source>
        <translation>The preset file &quot;%1&quot; is damaged (line %2): %3</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not a preset of this tool.</source>
        <translation>The file &quot;%1&quot; is not a preset of this tool.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be used as a preset name.</source>
        <translation>&quot;%1&quot; cannot be used as a preset name.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be made.</source>
        <translation>The folder &quot;%1&quot; cannot be made.</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; cannot be written: %2</source>
        <translation>The preset file &quot;%1&quot; cannot be written: %2</translation>
    </message>
    <message>
        <source>the disk is full or the file is too large</source>
        <translation>the disk is full or the file is too large</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted.</source>
        <translation>The preset &quot;%1&quot; cannot be deleted.</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted: %2</source>
        <translation>The preset &quot;%1&quot; cannot be deleted: %2</translation>
    </message>
</context>
<context>
    <name>ToolPresetWidget</name>
    <message>
        <source>Save preset...</source>
        <translation>Save preset...</translation>
    </message>
    <message>
        <source>Delete preset</source>
        <translation>Delete preset</translation>
    </message>
    <message>
        <source>Export preset...</source>
        <translation>Export preset...</translation>
    </message>
    <message>
        <source>Import preset...</source>
        <translation>Import preset...</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Preset</translation>
    </message>
    <message>
        <source>Export to file…</source>
        <translation>Export to file…</translation>
    </message>
    <message>
        <source>Import preset</source>
        <translation>Import preset</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>A built-in preset with the name &apos;%1&apos; already exists. It will be saved as %2.</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>A preset with the name &apos;%1&apos; already exists. It will be saved as %2.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
</context>
</TS>
