<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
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
</context>
</TS>
