<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt">
<context>
    <name>FeedUpdater</name>
    <message>
        <source>No update feed is configured.</source>
        <translation>Nenhuma fonte de atualizações está configurada.</translation>
    </message>
    <message>
        <source>The update feed did not arrive in time.</source>
        <translation>A fonte de atualizações não respondeu a tempo.</translation>
    </message>
    <message>
        <source>The update feed is too large.</source>
        <translation>A resposta da fonte de atualizações é grande demais.</translation>
    </message>
    <message>
        <source>The update feed lists no version.</source>
        <translation>A fonte de atualizações não informa nenhuma versão.</translation>
    </message>
    <message>
        <source>The update check failed: %1</source>
        <translation>Falha ao procurar atualizações: %1</translation>
    </message>
    <message>
        <source>A new version of %1 is available: %2 (you have %3).</source>
        <translation>Uma nova versão de %1 está disponível: %2 (você tem a %3).</translation>
    </message>
    <message>
        <source>Get the new version</source>
        <translation>Obter a nova versão</translation>
    </message>
    <message>
        <source>%1 is up to date.</source>
        <translation>%1 está atualizado.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Atualização de software</translation>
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
        <translation>Nenhum</translation>
    </message>
</context>
<context>
    <name>HueDialog</name>
    <message>
        <source>Select Hue</source>
        <translation>Selecionar matiz</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Matiz</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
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
        <translation>Offline – clique para reconectar</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Atualizando…</translation>
    </message>
    <message>
        <source>Your applications, plug-ins, workflows, and signature editions:</source>
        <translation>Seus aplicativos, plug-ins, fluxos de trabalho e edições Signature:</translation>
    </message>
    <message>
        <source>Your applications and plug-ins:</source>
        <translation>Seus aplicativos e plug-ins:</translation>
    </message>
    <message>
        <source>Tools you might love:</source>
        <translation>Ferramentas que você pode adorar:</translation>
    </message>
    <message>
        <source>A new version of the Apps Manager is available.  Click to update.</source>
        <translation>Uma nova versão do Apps Manager está disponível. Clique para atualizar.</translation>
    </message>
    <message>
        <source>A new version of Vorelle Manager is available.  Click to update.</source>
        <translation>Uma nova versão do Vorelle Manager está disponível. Clique para atualizar.</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Skipping Too New Preset</source>
        <translation>Predefinição muito recente ignorada</translation>
    </message>
</context>
<context>
    <name>PresetManager</name>
    <message>
        <source>My %1</source>
        <translation>Meu %1</translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>Install</source>
        <translation>Instalar</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Atualizar</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Desinstalar</translation>
    </message>
</context>
<context>
    <name>ProductWidget</name>
    <message>
        <source>Icon</source>
        <translation>Ícone</translation>
    </message>
    <message>
        <source>Learn more...</source>
        <translation>Saiba mais…</translation>
    </message>
    <message>
        <source>v%1
up to date</source>
        <translation>v%1
atualizado</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Baixando…</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Desinstalar</translation>
    </message>
    <message>
        <source>Remove %1 from this computer?</source>
        <translation>Deseja desinstalar %1 deste computador?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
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
    <message>
        <source>Light Portrait Vignette</source>
        <translation>Vinheta de retrato clara</translation>
    </message>
</context>
<context>
    <name>SaveToolPresetDialog</name>
    <message>
        <source>Save preset</source>
        <translation>Salvar predefinição</translation>
    </message>
    <message>
        <source>Preset Name</source>
        <translation>Nome da predefinição</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Salvar</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. Please enter a different name.</source>
        <translation>Já existe uma predefinição integrada com o nome &apos;%1&apos;. Insira um nome diferente.</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. Do you want to replace the existing preset with a new one?</source>
        <translation>Já existe uma predefinição com o nome &apos;%1&apos;. Deseja substituir a predefinição existente por uma nova?</translation>
    </message>
</context>
<context>
    <name>SelectiveColorWidget</name>
    <message>
        <source>Form</source>
        <translation>Formulário</translation>
    </message>
    <message>
        <source>Selective Color Tool</source>
        <translation>Ferramenta de cor seletiva</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Predefinição</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Matiz</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Saturação</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>Luminância</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>Intervalo</translation>
    </message>
    <message>
        <source>Feather</source>
        <translation>Suavização</translation>
    </message>
    <message>
        <source>Split Color Warmth</source>
        <translation>Calor de cor dividido</translation>
    </message>
    <message>
        <source>Warm</source>
        <translation>Quente</translation>
    </message>
    <message>
        <source>Cool</source>
        <translation>Frio</translation>
    </message>
    <message>
        <source>Selective Color</source>
        <translation>Cor seletiva</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Product display language:</source>
        <translation>Idioma de exibição dos produtos:</translation>
    </message>
    <message>
        <source>Vorelle Manager settings</source>
        <translation>Configurações do Vorelle Manager</translation>
    </message>
    <message>
        <source>Apps Manager Menu</source>
        <translation>Menu do Apps Manager</translation>
    </message>
</context>
<context>
    <name>ToolHeaderWidget</name>
    <message>
        <source>Toggle effects of the tools in this group</source>
        <translation>Ativar ou desativar os efeitos das ferramentas deste grupo</translation>
    </message>
    <message>
        <source>Reset the tools in this group</source>
        <translation>Redefinir as ferramentas deste grupo</translation>
    </message>
</context>
<context>
    <name>ToolPresetManager</name>
    <message>
        <source>The preset file &quot;%1&quot; cannot be opened: %2</source>
        <translation>Não é possível abrir o arquivo de predefinição &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; is damaged (line %2): %3</source>
        <translation>O arquivo de predefinição &quot;%1&quot; está danificado (linha %2): %3</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not a preset of this tool.</source>
        <translation>O arquivo &quot;%1&quot; não é uma predefinição desta ferramenta.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be used as a preset name.</source>
        <translation>&quot;%1&quot; não pode ser usado como nome de predefinição.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be made.</source>
        <translation>Não é possível criar a pasta &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; cannot be written: %2</source>
        <translation>Não é possível gravar o arquivo de predefinição &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>the disk is full or the file is too large</source>
        <translation>o disco está cheio ou o arquivo é grande demais</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted.</source>
        <translation>Não é possível excluir a predefinição &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted: %2</source>
        <translation>Não é possível excluir a predefinição &quot;%1&quot;: %2</translation>
    </message>
</context>
<context>
    <name>ToolPresetWidget</name>
    <message>
        <source>Save preset...</source>
        <translation>Salvar predefinição...</translation>
    </message>
    <message>
        <source>Delete preset</source>
        <translation>Excluir predefinição</translation>
    </message>
    <message>
        <source>Export preset...</source>
        <translation>Exportar predefinição...</translation>
    </message>
    <message>
        <source>Import preset...</source>
        <translation>Importar predefinição...</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Predefinição</translation>
    </message>
    <message>
        <source>Export to file…</source>
        <translation>Exportar para arquivo…</translation>
    </message>
    <message>
        <source>Import preset</source>
        <translation>Importar predefinição</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>Já existe uma predefinição integrada com o nome &apos;%1&apos;. Ela será salva como %2.</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>Já existe uma predefinição com o nome &apos;%1&apos;. Ela será salva como %2.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Informação</translation>
    </message>
</context>
</TS>
