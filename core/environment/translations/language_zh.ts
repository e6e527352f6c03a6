<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh">
<context>
    <name>QObject</name>
    <message>
        <source>Favorites</source>
        <translation>收藏夹</translation>
    </message>
    <message>
        <source>My Smart Presets</source>
        <translation>我的智能预设</translation>
    </message>
    <message>
        <source>Imported Presets</source>
        <translation>导入的预设</translation>
    </message>
</context>
</TS>
