<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh">
<context>
    <name>FeedUpdater</name>
    <message>
        <source>No update feed is configured.</source>
        <translation>未配置更新源。</translation>
    </message>
    <message>
        <source>The update feed did not arrive in time.</source>
        <translation>更新源未及时响应。</translation>
    </message>
    <message>
        <source>The update feed is too large.</source>
        <translation>更新源的响应过大。</translation>
    </message>
    <message>
        <source>The update feed lists no version.</source>
        <translation>更新源未列出任何版本。</translation>
    </message>
    <message>
        <source>The update check failed: %1</source>
        <translation>检查更新失败：%1</translation>
    </message>
    <message>
        <source>A new version of %1 is available: %2 (you have %3).</source>
        <translation>%1 有新版本可用：%2（当前版本为 %3）。</translation>
    </message>
    <message>
        <source>Get the new version</source>
        <translation>获取新版本</translation>
    </message>
    <message>
        <source>%1 is up to date.</source>
        <translation>%1 已是最新版本。</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>软件更新</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>GenericToolWidget</name>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
</context>
<context>
    <name>HueDialog</name>
    <message>
        <source>Select Hue</source>
        <translation>选择色相</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>色相</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>offline, click to re-connect</source>
        <translation>离线，点击重新连接</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>正在更新…</translation>
    </message>
    <message>
        <source>Your applications, plug-ins, workflows, and signature editions:</source>
        <translation>您的应用程序、插件、工作流和 Signature 版本：</translation>
    </message>
    <message>
        <source>Your applications and plug-ins:</source>
        <translation>您的应用程序和插件：</translation>
    </message>
    <message>
        <source>Tools you might love:</source>
        <translation>您可能喜欢的工具：</translation>
    </message>
    <message>
        <source>A new version of the Apps Manager is available.  Click to update.</source>
        <translation>Apps Manager 有新版本可用。点击即可更新。</translation>
    </message>
    <message>
        <source>A new version of Vorelle Manager is available.  Click to update.</source>
        <translation>Vorelle Manager 有新版本可用。点击即可更新。</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Skipping Too New Preset</source>
        <translation>已跳过版本过新的预设</translation>
    </message>
</context>
<context>
    <name>PresetManager</name>
    <message>
        <source>My %1</source>
        <translation>我的%1</translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>Install</source>
        <translation>安装</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>卸载</translation>
    </message>
</context>
<context>
    <name>ProductWidget</name>
    <message>
        <source>Icon</source>
        <translation>图标</translation>
    </message>
    <message>
        <source>Learn more...</source>
        <translation>了解更多…</translation>
    </message>
    <message>
        <source>v%1
up to date</source>
        <translation>v%1
已是最新</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>正在下载…</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>卸载</translation>
    </message>
    <message>
        <source>Remove %1 from this computer?</source>
        <translation>要从此计算机卸载 %1 吗？</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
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
    <message>
        <source>Light Portrait Vignette</source>
        <translation>浅色人像暗角</translation>
    </message>
</context>
<context>
    <name>SaveToolPresetDialog</name>
    <message>
        <source>Save preset</source>
        <translation>保存预设</translation>
    </message>
    <message>
        <source>Preset Name</source>
        <translation>预设名称</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. Please enter a different name.</source>
        <translation>已存在名为“%1”的内置预设。请输入其他名称。</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. Do you want to replace the existing preset with a new one?</source>
        <translation>已存在名为“%1”的预设。是否要用新预设替换现有预设？</translation>
    </message>
</context>
<context>
    <name>SelectiveColorWidget</name>
    <message>
        <source>Form</source>
        <translation>表单</translation>
    </message>
    <message>
        <source>Selective Color Tool</source>
        <translation>可选颜色工具</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>预设</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>色相</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>饱和度</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>明度</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>范围</translation>
    </message>
    <message>
        <source>Feather</source>
        <translation>羽化</translation>
    </message>
    <message>
        <source>Split Color Warmth</source>
        <translation>分离色温</translation>
    </message>
    <message>
        <source>Warm</source>
        <translation>暖色</translation>
    </message>
    <message>
        <source>Cool</source>
        <translation>冷色</translation>
    </message>
    <message>
        <source>Selective Color</source>
        <translation>可选颜色</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Product display language:</source>
        <translation>产品显示语言：</translation>
    </message>
    <message>
        <source>Vorelle Manager settings</source>
        <translation>Vorelle Manager 设置</translation>
    </message>
    <message>
        <source>Apps Manager Menu</source>
        <translation>Apps Manager 菜单</translation>
    </message>
</context>
<context>
    <name>ToolHeaderWidget</name>
    <message>
        <source>Toggle effects of the tools in this group</source>
        <translation>开启或关闭此组工具的效果</translation>
    </message>
    <message>
        <source>Reset the tools in this group</source>
        <translation>重置此组中的工具</translation>
    </message>
</context>
<context>
    <name>ToolPresetManager</name>
    <message>
        <source>The preset file &quot;%1&quot; cannot be opened: %2</source>
        <translation>无法打开预设文件“%1”：%2</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; is damaged (line %2): %3</source>
        <translation>预设文件“%1”已损坏（第 %2 行）：%3</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not a preset of this tool.</source>
        <translation>文件“%1”不是此工具的预设。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be used as a preset name.</source>
        <translation>“%1”不能用作预设名称。</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be made.</source>
        <translation>无法创建文件夹“%1”。</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; cannot be written: %2</source>
        <translation>无法写入预设文件“%1”：%2</translation>
    </message>
    <message>
        <source>the disk is full or the file is too large</source>
        <translation>磁盘已满或文件过大</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted.</source>
        <translation>无法删除预设“%1”。</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted: %2</source>
        <translation>无法删除预设“%1”：%2</translation>
    </message>
</context>
<context>
    <name>ToolPresetWidget</name>
    <message>
        <source>Save preset...</source>
        <translation>保存预设...</translation>
    </message>
    <message>
        <source>Delete preset</source>
        <translation>删除预设</translation>
    </message>
    <message>
        <source>Export preset...</source>
        <translation>导出预设...</translation>
    </message>
    <message>
        <source>Import preset...</source>
        <translation>导入预设...</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>预设</translation>
    </message>
    <message>
        <source>Export to file…</source>
        <translation>导出到文件…</translation>
    </message>
    <message>
        <source>Import preset</source>
        <translation>导入预设</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>已存在名为“%1”的内置预设。它将另存为 %2。</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>已存在名为“%1”的预设。它将另存为 %2。</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>信息</translation>
    </message>
</context>
</TS>
