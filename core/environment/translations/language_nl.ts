<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl">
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
</context>
</TS>
