<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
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
</context>
</TS>
