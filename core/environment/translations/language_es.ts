<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>QObject</name>
    <message>
        <source>Favorites</source>
        <translation>Favoritos</translation>
    </message>
    <message>
        <source>My Smart Presets</source>
        <translation>Mis ajustes inteligentes</translation>
    </message>
    <message>
        <source>Imported Presets</source>
        <translation>Ajustes importados</translation>
    </message>
</context>
</TS>
