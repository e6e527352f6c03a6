<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>QObject</name>
    <message>
        <source>Favorites</source>
        <translation>Избранное</translation>
    </message>
    <message>
        <source>My Smart Presets</source>
        <translation>Мои умные пресеты</translation>
    </message>
    <message>
        <source>Imported Presets</source>
        <translation>Импортированные пресеты</translation>
    </message>
</context>
</TS>
