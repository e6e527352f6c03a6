<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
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
</context>
</TS>
