<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>QObject</name>
    <message>
        <source>Favorites</source>
        <translation>お気に入り</translation>
    </message>
    <message>
        <source>My Smart Presets</source>
        <translation>マイスマートプリセット</translation>
    </message>
    <message>
        <source>Imported Presets</source>
        <translation>読み込んだプリセット</translation>
    </message>
</context>
</TS>
