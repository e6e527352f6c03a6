<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt">
<context>
    <name>QObject</name>
    <message>
        <source>Favorites</source>
        <translation>Favoritos</translation>
    </message>
    <message>
        <source>My Smart Presets</source>
        <translation>Minhas predefinições inteligentes</translation>
    </message>
    <message>
        <source>Imported Presets</source>
        <translation>Predefinições importadas</translation>
    </message>
</context>
</TS>
