<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>FeedUpdater</name>
    <message>
        <source>No update feed is configured.</source>
        <translation>アップデートの配信元が設定されていません。</translation>
    </message>
    <message>
        <source>The update feed did not arrive in time.</source>
        <translation>アップデートの配信元から時間内に応答がありませんでした。</translation>
    </message>
    <message>
        <source>The update feed is too large.</source>
        <translation>アップデートの配信元からの応答が大きすぎます。</translation>
    </message>
    <message>
        <source>The update feed lists no version.</source>
        <translation>アップデートの配信元にバージョンが記載されていません。</translation>
    </message>
    <message>
        <source>The update check failed: %1</source>
        <translation>アップデートの確認に失敗しました: %1</translation>
    </message>
    <message>
        <source>A new version of %1 is available: %2 (you have %3).</source>
        <translation>%1 の新しいバージョン %2 が利用可能です（現在のバージョン: %3）。</translation>
    </message>
    <message>
        <source>Get the new version</source>
        <translation>新しいバージョンを入手</translation>
    </message>
    <message>
        <source>%1 is up to date.</source>
        <translation>%1 は最新です。</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>ソフトウェアアップデート</translation>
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
        <translation>なし</translation>
    </message>
</context>
<context>
    <name>HueDialog</name>
    <message>
        <source>Select Hue</source>
        <translation>色相を選択</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>色相</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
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
        <translation>オフラインです。クリックすると再接続します。</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>更新しています…</translation>
    </message>
    <message>
        <source>Your applications, plug-ins, workflows, and signature editions:</source>
        <translation>お使いのアプリケーション、プラグイン、ワークフロー、Signature エディション：</translation>
    </message>
    <message>
        <source>Your applications and plug-ins:</source>
        <translation>お使いのアプリケーションとプラグイン：</translation>
    </message>
    <message>
        <source>Tools you might love:</source>
        <translation>おすすめのツール：</translation>
    </message>
    <message>
        <source>A new version of the Apps Manager is available.  Click to update.</source>
        <translation>Apps Manager の新しいバージョンが利用可能です。クリックしてアップデートしてください。</translation>
    </message>
    <message>
        <source>A new version of Vorelle Manager is available.  Click to update.</source>
        <translation>Vorelle Manager の新しいバージョンが利用可能です。クリックしてアップデートしてください。</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Skipping Too New Preset</source>
        <translation>新しすぎるプリセットをスキップします</translation>
    </message>
</context>
<context>
    <name>PresetManager</name>
    <message>
        <source>My %1</source>
        <translation>マイ%1</translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>Install</source>
        <translation>インストール</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>開く</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>アップデート</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>アンインストール</translation>
    </message>
</context>
<context>
    <name>ProductWidget</name>
    <message>
        <source>Icon</source>
        <translation>アイコン</translation>
    </message>
    <message>
        <source>Learn more...</source>
        <translation>詳細を見る…</translation>
    </message>
    <message>
        <source>v%1
up to date</source>
        <translation>v%1
最新版</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>ダウンロードしています…</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>アンインストール</translation>
    </message>
    <message>
        <source>Remove %1 from this computer?</source>
        <translation>%1 をこのコンピューターからアンインストールしますか？</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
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
    <message>
        <source>Light Portrait Vignette</source>
        <translation>ライト ポートレート ビネット</translation>
    </message>
</context>
<context>
    <name>SaveToolPresetDialog</name>
    <message>
        <source>Save preset</source>
        <translation>プリセットを保存</translation>
    </message>
    <message>
        <source>Preset Name</source>
        <translation>プリセット名</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. Please enter a different name.</source>
        <translation>「%1」という名前の組み込みプリセットが既に存在します。別の名前を入力してください。</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. Do you want to replace the existing preset with a new one?</source>
        <translation>「%1」という名前のプリセットが既に存在します。既存のプリセットを新しいプリセットで置き換えますか？</translation>
    </message>
</context>
<context>
    <name>SelectiveColorWidget</name>
    <message>
        <source>Form</source>
        <translation>フォーム</translation>
    </message>
    <message>
        <source>Selective Color Tool</source>
        <translation>特定色域の選択ツール</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>プリセット</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>色相</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>彩度</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>輝度</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>範囲</translation>
    </message>
    <message>
        <source>Feather</source>
        <translation>ぼかし</translation>
    </message>
    <message>
        <source>Split Color Warmth</source>
        <translation>分割カラーの暖かさ</translation>
    </message>
    <message>
        <source>Warm</source>
        <translation>暖色</translation>
    </message>
    <message>
        <source>Cool</source>
        <translation>寒色</translation>
    </message>
    <message>
        <source>Selective Color</source>
        <translation>特定色域の選択</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Product display language:</source>
        <translation>製品の表示言語：</translation>
    </message>
    <message>
        <source>Vorelle Manager settings</source>
        <translation>Vorelle Manager の設定</translation>
    </message>
    <message>
        <source>Apps Manager Menu</source>
        <translation>Apps Manager メニュー</translation>
    </message>
</context>
<context>
    <name>ToolHeaderWidget</name>
    <message>
        <source>Toggle effects of the tools in this group</source>
        <translation>このグループのツールの効果をオン/オフにします</translation>
    </message>
    <message>
        <source>Reset the tools in this group</source>
        <translation>このグループのツールをリセットします</translation>
    </message>
</context>
<context>
    <name>ToolPresetManager</name>
    <message>
        <source>The preset file &quot;%1&quot; cannot be opened: %2</source>
        <translation>プリセットファイル「%1」を開けません: %2</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; is damaged (line %2): %3</source>
        <translation>プリセットファイル「%1」は破損しています（%2 行目）: %3</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not a preset of this tool.</source>
        <translation>ファイル「%1」はこのツールのプリセットではありません。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be used as a preset name.</source>
        <translation>「%1」はプリセット名として使用できません。</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be made.</source>
        <translation>フォルダー「%1」を作成できません。</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; cannot be written: %2</source>
        <translation>プリセットファイル「%1」を書き込めません: %2</translation>
    </message>
    <message>
        <source>the disk is full or the file is too large</source>
        <translation>ディスクがいっぱいか、ファイルが大きすぎます</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted.</source>
        <translation>プリセット「%1」を削除できません。</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted: %2</source>
        <translation>プリセット「%1」を削除できません: %2</translation>
    </message>
</context>
<context>
    <name>ToolPresetWidget</name>
    <message>
        <source>Save preset...</source>
        <translation>プリセットを保存...</translation>
    </message>
    <message>
        <source>Delete preset</source>
        <translation>プリセットを削除</translation>
    </message>
    <message>
        <source>Export preset...</source>
        <translation>プリセットを書き出し...</translation>
    </message>
    <message>
        <source>Import preset...</source>
        <translation>プリセットを読み込み...</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>プリセット</translation>
    </message>
    <message>
        <source>Export to file…</source>
        <translation>ファイルに書き出し…</translation>
    </message>
    <message>
        <source>Import preset</source>
        <translation>プリセットを読み込み</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>「%1」という名前の組み込みプリセットが既に存在します。%2 として保存されます。</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>「%1」という名前のプリセットが既に存在します。%2 として保存されます。</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>情報</translation>
    </message>
</context>
</TS>
