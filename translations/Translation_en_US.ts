<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutPageClass</name>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>名称：Tunebridge 1.0</source>
        <translation>Name: Tunebridge 1.0</translation>
    </message>
    <message>
        <source>用途：同步电脑与设备上的音乐</source>
        <translation>Purpose: syncs music with a device</translation>
    </message>
    <message>
        <source>作者：Tunebridge 项目</source>
        <translation>Author: the Tunebridge project</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ConversionDialog</name>
    <message>
        <source>设备：%1</source>
        <translation>Device: %1</translation>
    </message>
    <message>
        <source>照原样复制</source>
        <translation>copy as it is</translation>
    </message>
    <message>
        <source>不缩小</source>
        <translation>as it is</translation>
    </message>
    <message>
        <source>歌曲照原样复制，不花额外的时间。</source>
        <translation>Songs are copied as they are, at no extra time.</translation>
    </message>
    <message>
        <source>%1。每分钟音乐约 %2 MB；转换在复制时进行，使用所有处理器核心。</source>
        <translation>%1. About %2 MB per minute of music; songs are converted while they are copied, on every processor core.</translation>
    </message>
    <message>
        <source>设备的转换方式</source>
        <translation>Conversion for the device</translation>
    </message>
    <message>
        <source>无法识别这个设备，不能为它记住转换方式。</source>
        <translation>This device cannot be recognised, so no conversion can be kept for it.</translation>
    </message>
    <message>
        <source>无法保存这个设备的转换方式。</source>
        <translation>The device's conversion could not be saved.</translation>
    </message>
    <message>
        <source>设备的转换方式(&amp;C)…</source>
        <translation>&amp;Conversion for the Device…</translation>
    </message>
    <message>
        <source>设备的转换方式(&amp;C)：%1…</source>
        <translation>&amp;Conversion for the Device: %1…</translation>
    </message>
</context>
<context>
    <name>ConversionDialogClass</name>
    <message>
        <source>设备的转换方式</source>
        <translation>Conversion for the Device</translation>
    </message>
    <message>
        <source>无损歌曲(&amp;F)：</source>
        <translation>Lossless songs (&amp;F):</translation>
    </message>
    <message>
        <source>质量(&amp;Q)：</source>
        <translation>&amp;Quality:</translation>
    </message>
    <message>
        <source>其他格式的有损歌曲也转换(&amp;L)</source>
        <translation>Convert &amp;lossy songs in other formats too</translation>
    </message>
    <message>
        <source>封面最大边长(&amp;C)：</source>
        <translation>Largest &amp;cover edge:</translation>
    </message>
</context>
<context>
    <name>CopyResult</name>
    <message>
        <source>复制(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>复制选中的行；没有选中时复制整个报告</source>
        <translation>Copies the selected lines; the whole report when none is selected</translation>
    </message>
    <message>
        <source>也复制这 %1 首没有歌词的歌曲</source>
        <translation>Copy these %1 songs without lyrics too</translation>
    </message>
    <message>
        <source>只复制歌曲本身，不要求歌词；其他复制仍按设置中的“忽略歌词”进行</source>
        <translation>Copies the songs alone, without lyrics; other copies still follow “Ignore lyrics” in the settings</translation>
    </message>
</context>
<context>
    <name>CopyResultClass</name>
    <message>
        <source>复制结果</source>
        <translation>Copy result</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Ctrl+C 复制选中的行</source>
        <translation>Ctrl+C copies the selected lines</translation>
    </message>
    <message>
        <source>复制选中的行(&amp;C)</source>
        <translation>&amp;Copy the selected lines</translation>
    </message>
</context>
<context>
    <name>LoadingPageClass</name>
    <message>
        <source>正在加载，请等待...</source>
        <translation>Loading, please wait...</translation>
    </message>
    <message>
        <source>正在读取 %1</source>
        <translation>Reading %1</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SettingsClass</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;打开此选项将禁止程序检查外部lrc文件和歌词标签。如果您不需要程序复制歌词，请打开此选项。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Turning this on stops the program from looking for external .lrc files and lyrics tags. Turn it on if you do not need lyrics to be copied.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>排序依据：</source>
        <translation>Sort by:</translation>
    </message>
    <message>
        <source>语言：</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>勾选后，复制时不再查找 .lrc 歌词文件，也不检查歌曲标签中的歌词：每首歌曲只复制音频文件。
不勾选时，既没有歌词文件、标签中也没有歌词的歌曲不会被复制。</source>
        <translation>When ticked, a copy neither looks for .lrc lyric files nor checks the songs&apos; tags for lyrics: only the audio files are copied.
When not ticked, songs with neither a lyric file nor lyrics in their tags are held back.</translation>
    </message>
    <message>
        <source>忽略歌词(&amp;I)</source>
        <translation>&amp;Ignore lyrics</translation>
    </message>
    <message>
        <source>扫描时也读取所选文件夹的子文件夹中的歌曲。</source>
        <translation>Scans also read the songs in the sub-folders of the chosen folder.</translation>
    </message>
    <message>
        <source>包括子文件夹(&amp;S)</source>
        <translation>Include &amp;sub-folders</translation>
    </message>
    <message>
        <source>启动时重新打开上次使用的本地文件夹和设备文件夹；未连接的设备在下次刷新找到它时自动打开。</source>
        <translation>At start, opens the local and device folders used last; a device that is not connected opens by itself when a refresh finds it.</translation>
    </message>
    <message>
        <source>启动时重新打开上次的文件夹(&amp;P)</source>
        <translation>Reo&amp;pen the last folders at start</translation>
    </message>
    <message>
        <source>标题(&amp;T)</source>
        <translation>&amp;Title</translation>
    </message>
    <message>
        <source>艺术家(&amp;A)</source>
        <translation>&amp;Artist</translation>
    </message>
    <message>
        <source>专辑(&amp;B)</source>
        <translation>Al&amp;bum</translation>
    </message>
    <message>
        <source>中文(&amp;C)</source>
        <translation>中文(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;English</source>
        <translation>&amp;English</translation>
    </message>
    <message>
        <source>确定(&amp;O)</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>取消(&amp;N)</source>
        <translation>Ca&amp;ncel</translation>
    </message>
    <message>
        <source>复制时只复制音频文件：不复制 .lrc 歌词文件，没有歌词的歌曲也照常复制。</source>
        <translation>Copies the audio files only: no .lrc lyric files, and songs without lyrics are copied too.</translation>
    </message>
    <message>
        <source>启动时打开上次使用的本地文件夹和设备文件夹。</source>
        <translation>At start, opens the local and device folders used last.</translation>
    </message>
    <message>
        <source>同一艺术家的歌曲再按专辑、音轨号和标题排列；中文按拼音。</source>
        <translation>Songs of one artist go on by album, track number and title; Chinese by pinyin.</translation>
    </message>
    <message>
        <source>表格平时的顺序（中文按拼音）：同一艺术家的歌曲再按专辑、音轨号和标题排列。点击列标题可改按该列排序。</source>
        <translation>The tables&apos; usual order (Chinese by pinyin): songs of one artist go on by album, track number and title. A click on a column header sorts by that column instead.</translation>
    </message>
    <message>
        <source>窗口的语言；表格的排序规则也随之改变（中文按拼音）。</source>
        <translation>The language of the window; the tables&apos; order follows it (Chinese by pinyin).</translation>
    </message>
</context>
<context>
    <name>ShowDupe</name>
    <message>
        <source>（无标题）</source>
        <translation>(no title)</translation>
    </message>
    <message>
        <source>（无艺术家）</source>
        <translation>(no artist)</translation>
    </message>
    <message>
        <source>%1 — %2（%3 个文件）</source>
        <translation>%1 — %2 (%3 files)</translation>
    </message>
    <message>
        <source>歌词</source>
        <translation>Lyrics</translation>
    </message>
    <message>
        <source>这一组中最大的一份</source>
        <translation>The largest copy in this group</translation>
    </message>
</context>
<context>
    <name>ShowDupeClass</name>
    <message>
        <source>重复文件扫描结果</source>
        <translation>Duplicate scan result</translation>
    </message>
    <message>
        <source>重复的文件列表：</source>
        <translation>Duplicated files:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>每组保留一个，选中其余(&amp;K)</source>
        <translation>&amp;Keep one of each, select the rest</translation>
    </message>
    <message>
        <source>在每组中选中除第一个文件以外的所有文件</source>
        <translation>Selects every file of each group but the first</translation>
    </message>
    <message>
        <source>在主窗口中选中(&amp;S)</source>
        <translation>&amp;Select in the main window</translation>
    </message>
    <message>
        <source>关闭这个窗口，在主窗口的列表中选中这些文件，以便删除或复制</source>
        <translation>Closes this window and selects these files in the main window&apos;s list, to delete or copy them</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>专辑</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>年份</source>
        <translation>Year</translation>
    </message>
</context>
<context>
    <name>Tunebridge</name>
    <message>
        <source>本地：未选择文件夹</source>
        <translation>Local: no folder chosen</translation>
    </message>
    <message>
        <source>设备：未选择文件夹</source>
        <translation>Device: no folder chosen</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>请先选择路径！</source>
        <translation>Please choose a folder first!</translation>
    </message>
    <message>
        <source>无法打开音乐目录</source>
        <translation>Cannot open the music catalogue</translation>
    </message>
    <message>
        <source>空间不足</source>
        <translation>Not enough space</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>正在复制 %1（%2 / %3）</source>
        <translation>Copying %1 (%2 / %3)</translation>
    </message>
    <message>
        <source>正在删除 %1（%2 / %3）</source>
        <translation>Removing %1 (%2 / %3)</translation>
    </message>
    <message>
        <source>删除已取消，其余歌曲未动。</source>
        <translation> Removal cancelled; the other songs were left in place.</translation>
    </message>
    <message>
        <source>无法保存设置</source>
        <translation>Cannot save the settings</translation>
    </message>
    <message>
        <source>无法写入设置文件 %1：%2

新的设置在本次运行中仍然有效，原来的文件保持不变。</source>
        <translation>The settings file %1 cannot be written: %2

The new settings stay in force for this run; the old file is unchanged.</translation>
    </message>
    <message>
        <source>目标位置空间不足</source>
        <translation>not enough space on the target</translation>
    </message>
    <message>
        <source>目标位置是只读的</source>
        <translation>the target is read-only</translation>
    </message>
    <message>
        <source>没有权限</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>此设备不接受通过这种连接写入的文件</source>
        <translation>this device does not accept files over this connection</translation>
    </message>
    <message>
        <source>找不到文件</source>
        <translation>file not found</translation>
    </message>
    <message>
        <source>读写错误</source>
        <translation>input/output error</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>file name too long</translation>
    </message>
    <message>
        <source>文件已存在</source>
        <translation>file already exists</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>写入的大小与源文件不同</source>
        <translation>written size differs from the source</translation>
    </message>
    <message>
        <source>无法创建临时文件</source>
        <translation>cannot create a temporary file</translation>
    </message>
    <message>
        <source>请先选择设备文件夹，再复制到设备。</source>
        <translation>Please choose the device folder first, then copy to the device.</translation>
    </message>
    <message>
        <source>请先选择本地文件夹，再复制到本地。</source>
        <translation>Please choose the local folder first, then copy to the local folder.</translation>
    </message>
    <message>
        <source>没有选中要复制的歌曲。</source>
        <translation>No songs selected to copy.</translation>
    </message>
    <message numerus="yes">
        <source>已复制 %n 首歌曲，%1 首未复制。</source>
        <translation>
            <numerusform>Copied %n song; %1 not copied.</numerusform>
            <numerusform>Copied %n songs; %1 not copied.</numerusform>
        </translation>
    </message>
    <message>
        <source>无法读取音乐目录</source>
        <translation>Cannot read the music catalogue</translation>
    </message>
    <message>
        <source>无法读取文件夹 %1 中的音乐目录 musicInfo.db：%2

音乐目录保持不变，请稍后刷新。</source>
        <translation>The music catalogue musicInfo.db in the folder %1 cannot be read: %2

The catalogue was left unchanged; please refresh later.</translation>
    </message>
    <message>
        <source>无法读取文件夹</source>
        <translation>Cannot read the folder</translation>
    </message>
    <message>
        <source>部分子文件夹无法读取</source>
        <translation>Some sub-folders could not be read</translation>
    </message>
    <message numerus="yes">
        <source>%n 个子文件夹无法读取，已跳过；其余歌曲照常显示。</source>
        <translation>
            <numerusform>%n sub-folder could not be read and was skipped; the other songs are shown.</numerusform>
            <numerusform>%n sub-folders could not be read and were skipped; the other songs are shown.</numerusform>
        </translation>
    </message>
    <message>
        <source>无法读取文件夹 %1：%2

音乐目录保持不变。</source>
        <translation>The folder %1 cannot be read: %2

Its music catalogue was left as it was.</translation>
    </message>
    <message>
        <source>无法更新音乐目录</source>
        <translation>Cannot update the music catalogue</translation>
    </message>
    <message>
        <source>正在检查要复制的歌曲…</source>
        <translation>Checking the songs to copy…</translation>
    </message>
    <message>
        <source>本地：%1 首歌曲</source>
        <translation>Local: %1 songs</translation>
    </message>
    <message>
        <source>本地：显示 %1 首，共 %2 首歌曲</source>
        <translation>Local: %1 of %2 songs</translation>
    </message>
    <message>
        <source>本地：%1 首歌曲，%2 首设备上没有</source>
        <translation>Local: %1 songs, %2 not on the device</translation>
    </message>
    <message>
        <source>本地：显示 %1 首，共 %2 首歌曲，%3 首设备上没有</source>
        <translation>Local: %1 of %2 songs, %3 not on the device</translation>
    </message>
    <message>
        <source>设备：%1 首歌曲</source>
        <translation>Device: %1 songs</translation>
    </message>
    <message>
        <source>设备：显示 %1 首，共 %2 首歌曲</source>
        <translation>Device: %1 of %2 songs</translation>
    </message>
    <message>
        <source>设备：%1 首歌曲，%2 首本地没有</source>
        <translation>Device: %1 songs, %2 not in the local folder</translation>
    </message>
    <message>
        <source>设备：显示 %1 首，共 %2 首歌曲，%3 首本地没有</source>
        <translation>Device: %1 of %2 songs, %3 not in the local folder</translation>
    </message>
    <message>
        <source>本地文件夹：%1</source>
        <translation>Local folder: %1</translation>
    </message>
    <message>
        <source>设备文件夹：%1</source>
        <translation>Device folder: %1</translation>
    </message>
    <message>
        <source>设备上没有</source>
        <translation>Not on the device</translation>
    </message>
    <message>
        <source>本地没有</source>
        <translation>Not in the local folder</translation>
    </message>
    <message>
        <source>设备上已有本地列出的全部歌曲</source>
        <translation>The device has every song listed on the local side</translation>
    </message>
    <message>
        <source>本地已有设备上列出的全部歌曲</source>
        <translation>The local folder has every song listed on the device side</translation>
    </message>
    <message>
        <source>约 %1</source>
        <translation>about %1</translation>
    </message>
    <message>
        <source>已选 %1 首，%2</source>
        <translation>%1 selected, %2</translation>
    </message>
    <message>
        <source>已选 %1 首，%2；设备剩余 %3</source>
        <translation>%1 selected, %2; device: %3 free</translation>
    </message>
    <message>
        <source>已选 %1 首，%2；本地剩余 %3</source>
        <translation>%1 selected, %2; local folder: %3 free</translation>
    </message>
    <message>
        <source>已选 %1 首，正在计算大小…</source>
        <translation>%1 selected, sizing…</translation>
    </message>
    <message>
        <source>查找(&amp;F)</source>
        <translation>&amp;Find</translation>
    </message>
    <message>
        <source>刷新(&amp;R)</source>
        <translation>&amp;Refresh</translation>
    </message>
    <message>
        <source>最近的文件夹(&amp;R)</source>
        <translation>&amp;Recent folders</translation>
    </message>
    <message>
        <source>本地文件夹</source>
        <translation>Local folder</translation>
    </message>
    <message>
        <source>设备文件夹</source>
        <translation>Device folder</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>文件夹不存在：%1</source>
        <translation>Folder not found: %1</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>Folder not found</translation>
    </message>
    <message>
        <source>文件夹 %1 不存在或当前无法访问（设备是否已连接？）。</source>
        <translation>The folder %1 does not exist or cannot be reached now (is the device connected?).</translation>
    </message>
    <message>
        <source>选择本地文件夹</source>
        <translation>Choose the local folder</translation>
    </message>
    <message>
        <source>选择设备文件夹</source>
        <translation>Choose the device folder</translation>
    </message>
    <message>
        <source>Tunebridge 需要在文件夹 %1 中创建或写入它的音乐目录文件 musicInfo.db，但做不到：该文件夹可能是只读的、您没有写入权限，或者这个文件已损坏。

该文件夹未被选用。

技术原因：%2</source>
        <translation>Tunebridge needs to create or write its music catalogue file musicInfo.db in the folder %1 and cannot: the folder may be read-only, you may have no permission to write there, or the file is damaged.

The folder was not chosen.

Technical reason: %2</translation>
    </message>
    <message>
        <source>正在扫描本地文件夹 %1，请稍候…</source>
        <translation>Scanning the local folder %1, please wait…</translation>
    </message>
    <message>
        <source>正在扫描设备文件夹 %1，请稍候…</source>
        <translation>Scanning the device folder %1, please wait…</translation>
    </message>
    <message>
        <source>Tunebridge 需要在文件夹 %1 中写入它的音乐目录文件 musicInfo.db，但无法写入：该文件夹或文件是只读的，或者您没有写入权限。

表格显示的是音乐目录原有的内容，可能缺少新的歌曲。

技术原因：%2</source>
        <translation>Tunebridge needs to write its music catalogue file musicInfo.db in the folder %1 and cannot: the folder or the file is read-only, or you have no permission to write there.

The table shows what the catalogue held before and may lack new songs.

Technical reason: %2</translation>
    </message>
    <message>
        <source>这首歌曲没有标签（没有标题和艺术家），这里显示的是它的文件名：%1</source>
        <translation>This song has no tags (no title, no artist); its file name is shown: %1</translation>
    </message>
    <message>
        <source>无法刷新：还没有选择本地文件夹（文件 › 打开文件夹 › 本地文件夹）。</source>
        <translation>Cannot refresh: no local folder chosen yet (File › Open folder › Local folder).</translation>
    </message>
    <message>
        <source>无法刷新：还没有选择设备文件夹（文件 › 打开文件夹 › 设备文件夹）。</source>
        <translation>Cannot refresh: no device folder chosen yet (File › Open folder › Device folder).</translation>
    </message>
    <message>
        <source>musicInfo 不是数据表，而是 %1</source>
        <translation>musicInfo is not a table but a %1</translation>
    </message>
    <message>
        <source>触发器 %1</source>
        <translation>trigger %1</translation>
    </message>
    <message>
        <source>视图 %1</source>
        <translation>view %1</translation>
    </message>
    <message>
        <source>不使用这个音乐目录</source>
        <translation>This music catalogue is not used</translation>
    </message>
    <message>
        <source>文件夹 %1 中的音乐目录 musicInfo.db 除了歌曲数据以外还含有会自动运行的内容：%2。

Tunebridge 自己从不写入这样的内容；这个文件可能是别的程序或别人改过的。为安全起见，该文件夹未被选用。删除或移走这个 musicInfo.db 后再选择该文件夹，Tunebridge 会读取歌曲重新建立音乐目录。</source>
        <translation>Besides song data, the music catalogue musicInfo.db in the folder %1 holds things that run by themselves: %2.

Tunebridge never writes such things; another program or another person may have changed this file. To be safe, the folder was not chosen. Delete or move this musicInfo.db and choose the folder again: Tunebridge will read the songs and build a new catalogue.</translation>
    </message>
    <message>
        <source>%1 是一部手机。手机上的音乐目录无法直接打开，所以 Tunebridge 在这台电脑上保存一份副本，每次扫描和复制之后把它整个写回手机上的 musicInfo.db。</source>
        <translation>%1 is a phone. A music catalogue cannot be opened directly on a phone, so Tunebridge keeps a copy on this computer and writes it back whole to the phone&apos;s musicInfo.db after each scan and copy.</translation>
    </message>
    <message>
        <source>文件夹 %1 所在的设备不能可靠地修改文件中间的内容，所以 Tunebridge 在这台电脑上保存音乐目录的副本，每次扫描和复制之后把它整个写回设备上的 musicInfo.db。</source>
        <translation>The device that holds the folder %1 cannot reliably change the middle of a file, so Tunebridge keeps a copy of the music catalogue on this computer and writes it back whole to the device&apos;s musicInfo.db after each scan and copy.</translation>
    </message>
    <message>
        <source>文件夹 %1 是只读的，所以 Tunebridge 把它的音乐目录保存在这台电脑上。可以从这里复制歌曲，但不能复制到这里。</source>
        <translation>The folder %1 is read-only, so Tunebridge keeps its music catalogue on this computer. Songs can be copied from here, but not to here.</translation>
    </message>
    <message>
        <source>%1 不接受通过这种连接写入的文件，所以 Tunebridge 把它的音乐目录保存在这台电脑上。可以从手机复制歌曲，但不能复制到手机。</source>
        <translation>%1 does not accept files over this connection, so Tunebridge keeps its music catalogue on this computer. Songs can be copied from the phone, but not to it.</translation>
    </message>
    <message>
        <source>文件夹 %1 中的 musicInfo.db 是一个指向别处的链接。Tunebridge 不会跟随它，也不会改动它，而是把这个文件夹的音乐目录保存在这台电脑上。</source>
        <translation>The musicInfo.db in the folder %1 is a link to somewhere else. Tunebridge neither follows nor changes it, and keeps this folder&apos;s music catalogue on this computer instead.</translation>
    </message>
    <message>
        <source>文件夹 %1 中的 musicInfo.db 不是普通文件。Tunebridge 不会改动它，而是把这个文件夹的音乐目录保存在这台电脑上。</source>
        <translation>The musicInfo.db in the folder %1 is not a regular file. Tunebridge does not change it, and keeps this folder&apos;s music catalogue on this computer instead.</translation>
    </message>
    <message>
        <source>文件夹 %1 中的 musicInfo.db 不能修改（只读），所以 Tunebridge 把这个文件夹的音乐目录保存在这台电脑上，不写回文件夹。</source>
        <translation>The musicInfo.db in the folder %1 cannot be changed (read-only), so Tunebridge keeps this folder&apos;s music catalogue on this computer and does not write it back to the folder.</translation>
    </message>
    <message>
        <source>音乐目录保存在这台电脑上</source>
        <translation>Music catalogue kept on this computer</translation>
    </message>
    <message>
        <source>本地文件夹 %1 已不可用（已断开连接？）。表格显示的是上次的内容；重新连接后按 F5 刷新。</source>
        <translation>The local folder %1 is not available (disconnected?). The table shows what it held last time; press F5 once it is connected again.</translation>
    </message>
    <message>
        <source>设备已断开连接：%1 不可用。表格显示的是上次的内容；重新连接设备后按 F5 刷新。</source>
        <translation>The device is disconnected: %1 is not available. The table shows what it held last time; press F5 once the device is connected again.</translation>
    </message>
    <message>
        <source>本地文件夹 %1 现在位于另一个文件系统（另一块磁盘或另一个设备）上，不是选择它时的那个。

要把它当作新的本地文件夹使用吗？选择“否”则不读写它。</source>
        <translation>The local folder %1 now lies on another file system (another disk or device) than when it was chosen.

Use it as the new local folder? Choose No to leave it untouched.</translation>
    </message>
    <message>
        <source>设备文件夹 %1 现在是另一个设备（另一张存储卡或另一部播放器），不是选择它时的那个。

要把它当作新的设备文件夹使用吗？选择“否”则不读写它。</source>
        <translation>The device folder %1 is now on another device (another card or player) than when it was chosen.

Use it as the new device folder? Choose No to leave it untouched.</translation>
    </message>
    <message>
        <source>另一个设备</source>
        <translation>Another device</translation>
    </message>
    <message>
        <source>这部手机不接受通过这种连接写入的文件。要把歌曲复制到手机，可以换一种挂载方式（例如 jmtpfs、simple-mtpfs 或 aft-mtp-mount），或使用 gvfs 1.58 及以后的版本。</source>
        <translation>This phone does not accept files over this connection. To copy songs to the phone, mount it another way (for example with jmtpfs, simple-mtpfs or aft-mtp-mount), or use gvfs 1.58 or later.</translation>
    </message>
    <message>
        <source>这个文件夹是只读的。</source>
        <translation>This folder is read-only.</translation>
    </message>
    <message>
        <source>这个文件夹不接受新文件：%1。</source>
        <translation>This folder does not take new files: %1.</translation>
    </message>
    <message>
        <source>无法复制</source>
        <translation>Cannot copy</translation>
    </message>
    <message>
        <source>无法复制：%1

%2</source>
        <translation>Cannot copy: %1

%2</translation>
    </message>
    <message>
        <source>设备已满</source>
        <translation>the device is full</translation>
    </message>
    <message>
        <source>文件夹或音乐目录文件是只读的，或者您没有写入权限</source>
        <translation>the folder or the catalogue file is read-only, or you have no permission to write there</translation>
    </message>
    <message>
        <source>文件夹已不可用（设备已断开连接？）</source>
        <translation>the folder is not available any more (device disconnected?)</translation>
    </message>
    <message>
        <source>另一个窗口正在写入这个音乐目录，请稍后按 F5 再试</source>
        <translation>another window is writing this catalogue; press F5 again in a moment</translation>
    </message>
    <message>
        <source>设备读写出错</source>
        <translation>the device reported a read or write error</translation>
    </message>
    <message>
        <source>另一个程序正在使用这个音乐目录</source>
        <translation>another program is using this music catalogue</translation>
    </message>
    <message>
        <source>音乐目录文件已损坏或格式不对</source>
        <translation>the catalogue file is damaged or of another shape</translation>
    </message>
    <message>
        <source>文件夹是只读的，或者您没有写入权限</source>
        <translation>the folder is read-only, or you have no permission to write there</translation>
    </message>
    <message>
        <source>文件夹中的 musicInfo.db 变成了一个链接</source>
        <translation>the folder&apos;s musicInfo.db has become a link</translation>
    </message>
    <message>
        <source>文件夹中的 musicInfo.db 不是普通文件</source>
        <translation>the folder&apos;s musicInfo.db is not a regular file</translation>
    </message>
    <message>
        <source>这台电脑上的音乐目录副本已损坏</source>
        <translation>the copy of the catalogue on this computer is damaged</translation>
    </message>
    <message>
        <source>无法更新文件夹 %1 中的音乐目录 musicInfo.db：%2。

表格显示的是这次扫描读到的全部歌曲；下次能写入时会把音乐目录补全。</source>
        <translation>The music catalogue musicInfo.db in the folder %1 could not be updated: %2.

The table shows every song this scan read; the catalogue is completed at the next scan that can write it.</translation>
    </message>
    <message>
        <source>本地：未连接</source>
        <translation>Local: not connected</translation>
    </message>
    <message>
        <source>设备：未连接</source>
        <translation>Device: not connected</translation>
    </message>
    <message>
        <source>这是音乐目录自己的文件</source>
        <translation>it is one of the catalogue&apos;s own files</translation>
    </message>
    <message>
        <source>文件太大，目标位置的文件最大为 %1</source>
        <translation>too big for the target (files there can be at most %1)</translation>
    </message>
    <message>
        <source>无法确认已写入目标位置（%1）</source>
        <translation>cannot confirm it reached the target (%1)</translation>
    </message>
    <message>
        <source>它是指向文件夹之外的链接</source>
        <translation>it is a link that leads outside its folder</translation>
    </message>
    <message>
        <source>设备不允许这个文件名</source>
        <translation>this name is not allowed on the device</translation>
    </message>
    <message>
        <source>本地文件夹不允许这个文件名</source>
        <translation>this name is not allowed in the local folder</translation>
    </message>
    <message>
        <source>无法记录正在写入的文件</source>
        <translation>cannot record the files being written</translation>
    </message>
    <message>
        <source>这台电脑上的数据文件夹 %1 无法写入</source>
        <translation>the data folder on this computer, %1, cannot be written</translation>
    </message>
    <message>
        <source>这台电脑上的数据文件夹 %1 无法写入（%2）</source>
        <translation>the data folder on this computer, %1, cannot be written (%2)</translation>
    </message>
    <message>
        <source>无法写入数据文件夹</source>
        <translation>Cannot write to the data folder</translation>
    </message>
    <message>
        <source>Tunebridge 无法使用它的数据文件夹：%1。

因此无法在这台电脑上保存文件夹 %2 的音乐目录副本。表格显示的是该文件夹自己的音乐目录 musicInfo.db 中的歌曲和这次扫描读到的歌曲；在数据文件夹能够写入之前，不会把音乐目录写回该文件夹。

请在数据文件夹所在的磁盘上腾出空间或让它可以写入，然后按 F5。</source>
        <translation>Tunebridge cannot use its data folder: %1.

So no copy of the music catalogue of the folder %2 can be kept on this computer. The table shows the songs in the folder&apos;s own catalogue, musicInfo.db, and those this scan read; the catalogue is not written back to the folder until the data folder can be written.

Make room on the data folder&apos;s disk, or make it writable, then press F5.</translation>
    </message>
    <message>
        <source>上次中断的复制留下的%1已完整，已保留</source>
        <translation>%1, left by an interrupted copy, was complete and is kept</translation>
    </message>
    <message>
        <source>上次中断的复制留下的%1不完整，已删除</source>
        <translation>%1, left by an interrupted copy, was incomplete and has been removed</translation>
    </message>
    <message>
        <source>上次未完成的复制</source>
        <translation>A copy that did not finish</translation>
    </message>
    <message>
        <source>上次复制到 %1 时被中断，留下了没有写完的文件：

%2</source>
        <translation>The last copy to %1 was interrupted and left files not fully written:

%2</translation>
    </message>
    <message>
        <source>未能复制：%1（%2 首）</source>
        <translation>Not copied: %1 (%2)</translation>
    </message>
    <message>
        <source>补上了歌词文件（%1 首）</source>
        <translation>Missing lyric file added (%1)</translation>
    </message>
    <message>
        <source>已复制，但歌词文件未复制：%1（%2 首）</source>
        <translation>Copied, but not their lyric file: %1 (%2)</translation>
    </message>
    <message>
        <source>以另一个名字复制（%1 首）</source>
        <translation>Copied under another name (%1)</translation>
    </message>
    <message>
        <source>%1 → %2</source>
        <translation>%1 → %2</translation>
    </message>
    <message>
        <source>已在目标位置，但补上歌词文件失败：%1（%2 首）</source>
        <translation>Already there, but adding the lyric file failed: %1 (%2)</translation>
    </message>
    <message>
        <source>已在目标位置，未复制（%1 首）</source>
        <translation>Already there, not copied (%1)</translation>
    </message>
    <message>
        <source>没有歌词，未复制（%1 首）</source>
        <translation>Not copied because they have no lyrics (%1)</translation>
    </message>
    <message>
        <source>文件名无效</source>
        <translation>invalid file name</translation>
    </message>
    <message>
        <source>上次中断的复制留下的文件（%1 个）</source>
        <translation>Files left by an interrupted copy (%1)</translation>
    </message>
    <message>
        <source>%1：已完整，已保留</source>
        <translation>%1: complete, kept</translation>
    </message>
    <message>
        <source>%1：不完整，已删除</source>
        <translation>%1: incomplete, removed</translation>
    </message>
    <message>
        <source>已复制 %1 首</source>
        <translation>Copied %1</translation>
    </message>
    <message>
        <source>%1 首没有歌词未复制</source>
        <translation>%1 without lyrics not copied</translation>
    </message>
    <message>
        <source>%1 首已在目标位置</source>
        <translation>%1 already there</translation>
    </message>
    <message>
        <source>%1 首补上了歌词文件</source>
        <translation>%1 given their lyric file</translation>
    </message>
    <message>
        <source>%1 首失败</source>
        <translation>%1 failed</translation>
    </message>
    <message>
        <source>设备文件夹已不可用，复制已停止，%1 首未复制</source>
        <translation>the device folder is no longer available, copying stopped, %1 not copied</translation>
    </message>
    <message>
        <source>本地文件夹已不可用，复制已停止，%1 首未复制</source>
        <translation>the local folder is no longer available, copying stopped, %1 not copied</translation>
    </message>
    <message>
        <source>已取消，%1 首未复制</source>
        <translation>cancelled, %1 not copied</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>已在本地列表中选中 %1 个重复的文件；按 Del 可删除。</source>
        <translation>Selected %1 duplicate files in the local list; press Del to delete them.</translation>
    </message>
    <message>
        <source>已在设备列表中选中 %1 个重复的文件；按 Del 可删除。</source>
        <translation>Selected %1 duplicate files in the device list; press Del to delete them.</translation>
    </message>
    <message>
        <source>删除选中的歌曲</source>
        <translation>Delete the selected songs</translation>
    </message>
    <message>
        <source>没有选中要删除的歌曲。</source>
        <translation>No songs are selected to delete.</translation>
    </message>
    <message>
        <source>删除歌曲</source>
        <translation>Delete songs</translation>
    </message>
    <message>
        <source>移到回收站</source>
        <translation>Move to trash</translation>
    </message>
    <message>
        <source>永久删除</source>
        <translation>Delete for good</translation>
    </message>
    <message>
        <source>
……另有 %1 条</source>
        <translation>
… and %1 more</translation>
    </message>
    <message>
        <source>复制到设备</source>
        <translation>Copy to the device</translation>
    </message>
    <message>
        <source>复制到本地</source>
        <translation>Copy to the computer</translation>
    </message>
    <message>
        <source>选中设备上没有的歌曲</source>
        <translation>Select the songs the device lacks</translation>
    </message>
    <message>
        <source>选中本地没有的歌曲</source>
        <translation>Select the songs the computer lacks</translation>
    </message>
    <message>
        <source>打开所在的文件夹</source>
        <translation>Open the containing folder</translation>
    </message>
    <message>
        <source>无法打开文件管理器：%1</source>
        <translation>Could not open the file manager: %1</translation>
    </message>
    <message numerus="yes">
        <source>要把选中的 %n 首歌曲（%1）移到回收站吗？

它们的歌词文件也会一起移走。</source>
        <translation>
            <numerusform>Move the selected song (%1) to the trash?

Its lyric file goes with it.</numerusform>
            <numerusform>Move the %n selected songs (%1) to the trash?

Their lyric files go with them.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>要从设备上永久删除选中的 %n 首歌曲（%1）吗？

设备没有回收站，删除后无法恢复。它们的歌词文件也会一起删除。</source>
        <translation>
            <numerusform>Delete the selected song (%1) from the device for good?

The device has no trash: it cannot be brought back. Its lyric file is deleted with it.</numerusform>
            <numerusform>Delete the %n selected songs (%1) from the device for good?

The device has no trash: they cannot be brought back. Their lyric files are deleted with them.</numerusform>
        </translation>
    </message>
    <message>
        <source>另有 %1 首无法删除，会在删除后列出原因。</source>
        <translation>%1 more cannot be deleted; the reasons are listed afterwards.</translation>
    </message>
    <message>
        <source>回收站没有接受它（%1），文件保持原样</source>
        <translation>the trash did not take it (%1); the file is left as it was</translation>
    </message>
    <message>
        <source>找不到可用的回收站，文件保持原样</source>
        <translation>no usable trash was found; the file is left as it was</translation>
    </message>
    <message>
        <source>回收站无法记下这个文件名，文件保持原样</source>
        <translation>the trash cannot record this file name; the file is left as it was</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>歌曲已删除，但歌词文件没有删除：%1</source>
        <translation>the song was deleted, but not its lyric file: %1</translation>
    </message>
    <message>
        <source>歌曲已删除；它的歌词文件不是普通文件，保持原样</source>
        <translation>the song was deleted; its lyric file is not a plain file and was left as it was</translation>
    </message>
    <message numerus="yes">
        <source>已将 %n 首歌曲移到回收站</source>
        <translation>
            <numerusform>Moved %n song to the trash</numerusform>
            <numerusform>Moved %n songs to the trash</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已永久删除 %n 首歌曲</source>
        <translation>
            <numerusform>Deleted %n song for good</numerusform>
            <numerusform>Deleted %n songs for good</numerusform>
        </translation>
    </message>
    <message>
        <source>，%1 首未删除</source>
        <translation>, %1 not deleted</translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
    <message numerus="yes">
        <source>要从设备上永久删除选中的 %n 首歌曲（%1）吗？

设备没有回收站，删除后无法恢复。它们的歌词文件也会一起删除，只有 %2 个留在原处：%3。</source>
        <translation>
            <numerusform>Delete the selected song (%1) from the device for good?

The device has no trash: they cannot be brought back. Their lyric files are deleted with them, except %2 that stay: %3.</numerusform>
            <numerusform>Delete the %n selected songs (%1) from the device for good?

The device has no trash: they cannot be brought back. Their lyric files are deleted with them, except %2 that stay: %3.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>要从设备上永久删除选中的 %n 首歌曲（%1）吗？

设备没有回收站，删除后无法恢复。它们的 %2 个歌词文件留在原处：%3。</source>
        <translation>
            <numerusform>Delete the selected song (%1) from the device for good?

The device has no trash: they cannot be brought back. Their %2 lyric files stay: %3.</numerusform>
            <numerusform>Delete the %n selected songs (%1) from the device for good?

The device has no trash: they cannot be brought back. Their %2 lyric files stay: %3.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>要把选中的 %n 首歌曲（%1）移到回收站吗？

它们的歌词文件也会一起移走，只有 %2 个留在原处：%3。</source>
        <translation>
            <numerusform>Move the selected song (%1) to the trash?

Their lyric files go with them, except %2 that stay: %3.</numerusform>
            <numerusform>Move the %n selected songs (%1) to the trash?

Their lyric files go with them, except %2 that stay: %3.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>要把选中的 %n 首歌曲（%1）移到回收站吗？

它们的 %2 个歌词文件留在原处：%3。</source>
        <translation>
            <numerusform>Move the selected song (%1) to the trash?

Their %2 lyric files stay: %3.</numerusform>
            <numerusform>Move the %n selected songs (%1) to the trash?

Their %2 lyric files stay: %3.</numerusform>
        </translation>
    </message>
    <message>
        <source>其他歌曲也在用它们</source>
        <translation>other songs use them too</translation>
    </message>
    <message>
        <source>它们不是普通文件</source>
        <translation>they are not plain files</translation>
    </message>
    <message>
        <source>其他歌曲也在用它们，或它们不是普通文件</source>
        <translation>other songs use them too, or they are not plain files</translation>
    </message>
    <message>
        <source>回收站的 files 文件夹无法使用：%1</source>
        <translation>the trash&apos;s files folder cannot be used: %1</translation>
    </message>
    <message>
        <source>回收站的 info 文件夹无法写入：%1</source>
        <translation>the trash&apos;s info folder cannot be written: %1</translation>
    </message>
    <message>
        <source>回收站在另一个文件系统上</source>
        <translation>the trash is on another file system</translation>
    </message>
    <message>
        <source>回收站里找不到可用的文件名</source>
        <translation>no free name in the trash</translation>
    </message>
    <message numerus="yes">
        <source>回收站无法接受 %n 首歌曲，它们还在原处。

要把它们永久删除吗？删除后无法恢复。</source>
        <translation>
            <numerusform>The trash cannot take the song; it is still in place.

Delete it for good? It cannot be brought back.</numerusform>
            <numerusform>The trash cannot take %n songs; they are still in place.

Delete them for good? They cannot be brought back.</numerusform>
        </translation>
    </message>
    <message>
        <source>保留它们</source>
        <translation>Keep them</translation>
    </message>
    <message>
        <source>，%1 首已永久删除</source>
        <translation>, %1 deleted for good</translation>
    </message>
    <message>
        <source>子文件夹里有歌曲</source>
        <translation>Songs in sub-folders</translation>
    </message>
    <message>
        <source>这个文件夹里没有歌曲；子文件夹里有 %1 首。</source>
        <translation>This folder has no songs of its own; its sub-folders have %1.</translation>
    </message>
    <message>
        <source>这个文件夹里没有歌曲；子文件夹里至少有 %1 首。</source>
        <translation>This folder has no songs of its own; its sub-folders have at least %1.</translation>
    </message>
    <message>
        <source>要读取子文件夹里的歌曲吗？以后选择的文件夹也会包括子文件夹。</source>
        <translation>Read the songs in the sub-folders? Folders chosen later will include their sub-folders too.</translation>
    </message>
    <message>
        <source>包括子文件夹(&amp;I)</source>
        <translation>&amp;Include sub-folders</translation>
    </message>
    <message>
        <source>不包括(&amp;N)</source>
        <translation>&amp;Not now</translation>
    </message>
    <message>
        <source>文件：%1</source>
        <translation>File: %1</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>格式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>歌词</source>
        <translation>Lyrics</translation>
    </message>
    <message>
        <source>歌词文件</source>
        <translation>Lyric file</translation>
    </message>
    <message>
        <source>标签中</source>
        <translation>In tags</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>无法刷新：本地文件夹 %1 仍然找不到。</source>
        <translation>Cannot refresh: the local folder %1 is still not found.</translation>
    </message>
    <message>
        <source>无法刷新：设备文件夹 %1 仍未连接。</source>
        <translation>Cannot refresh: the device folder %1 is still not connected.</translation>
    </message>
    <message>
        <source>%1（未连接）</source>
        <translation>%1 (not connected)</translation>
    </message>
    <message>
        <source>%1（找不到）</source>
        <translation>%1 (not found)</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>还没有选择本地文件夹（文件 › 打开文件夹 › 本地文件夹）。</source>
        <translation>No local folder chosen yet (File › Open folder › Local folder).</translation>
    </message>
    <message>
        <source>还没有选择设备文件夹（文件 › 打开文件夹 › 设备文件夹）。</source>
        <translation>No device folder chosen yet (File › Open folder › Device folder).</translation>
    </message>
    <message>
        <source>设备：%1</source>
        <translation>Device: %1</translation>
    </message>
    <message>
        <source>上次使用的设备文件夹现在不在。连接设备后按 F5 或“刷新列表”即可打开。</source>
        <translation>The device folder used last is not there now. Connect the device, then press F5 or “Refresh list” to open it.</translation>
    </message>
    <message>
        <source>上次使用的本地文件夹现在不在。它回来后按 F5 或“刷新列表”即可打开。</source>
        <translation>The local folder used last is not there now. Once it is back, press F5 or “Refresh list” to open it.</translation>
    </message>
    <message>
        <source>复制选中的歌曲到设备(&amp;C)</source>
        <translation>&amp;Copy the selected songs to the device</translation>
    </message>
    <message>
        <source>复制选中的歌曲到本地(&amp;O)</source>
        <translation>C&amp;opy the selected songs to the local folder</translation>
    </message>
    <message>
        <source>把本地列表中选中的歌曲复制到设备文件夹（%1）</source>
        <translation>Copies the songs selected in the local list into the device folder (%1)</translation>
    </message>
    <message>
        <source>把设备列表中选中的歌曲复制到本地文件夹（%1）</source>
        <translation>Copies the songs selected in the device list into the local folder (%1)</translation>
    </message>
    <message>
        <source>重新扫描本地文件夹（焦点在本地一侧时按 F5）</source>
        <translation>Scans the local folder again (F5 while the local side has the focus)</translation>
    </message>
    <message>
        <source>重新扫描设备文件夹（焦点在设备一侧时按 F5）</source>
        <translation>Scans the device folder again (F5 while the device side has the focus)</translation>
    </message>
    <message>
        <source>同一个文件夹</source>
        <translation>The same folder</translation>
    </message>
    <message>
        <source>本地一侧已经显示文件夹 %1。

两侧显示同一个文件夹时，两边的歌曲总是相同，复制时每首歌曲都“已存在”。仍然把它作为设备文件夹打开吗？</source>
        <translation>The local side already shows the folder %1.

With one folder on both sides, both lists always hold the same songs and every copy finds the song “already there”. Open it as the device folder all the same?</translation>
    </message>
    <message>
        <source>设备一侧已经显示文件夹 %1。

两侧显示同一个文件夹时，两边的歌曲总是相同，复制时每首歌曲都“已存在”。仍然把它作为本地文件夹打开吗？</source>
        <translation>The device side already shows the folder %1.

With one folder on both sides, both lists always hold the same songs and every copy finds the song “already there”. Open it as the local folder all the same?</translation>
    </message>
    <message>
        <source>选中的歌曲共 %1 MB，复制时在目标位置占用 %2 MB，目标位置只有 %3 MB 可用空间。</source>
        <translation>The selected songs come to %1 MB and take %2 MB on the target, which has only %3 MB free.</translation>
    </message>
    <message>
        <source>（%1。）</source>
        <translation>(%1.)</translation>
    </message>
    <message>
        <source>仍然开始复制吗？</source>
        <translation>Start copying anyway?</translation>
    </message>
    <message>
        <source>（列表不完整）</source>
        <translation> (list incomplete)</translation>
    </message>
    <message>
        <source>本地列表不完整：扫描被取消了。按 F5 或“刷新列表”读完其余的歌曲。</source>
        <translation>The local list is incomplete: its scan was cancelled. Press F5 or “Refresh list” to read the remaining songs.</translation>
    </message>
    <message>
        <source>设备列表不完整：扫描被取消了。按 F5 或“刷新列表”读完其余的歌曲。</source>
        <translation>The device list is incomplete: its scan was cancelled. Press F5 or “Refresh list” to read the remaining songs.</translation>
    </message>
    <message>
        <source>两侧显示的是同一个文件夹：两边的歌曲总是相同，复制没有意义。</source>
        <translation>Both sides show the same folder: their songs are always the same, so copying has no use.</translation>
    </message>
    <message>
        <source>%1；%2</source>
        <translation>%1; %2</translation>
    </message>
    <message numerus="yes">
        <source>其中 %n 首没有歌词，不会复制</source>
        <translation>
            <numerusform>%n held back (no lyrics)</numerusform>
            <numerusform>%n held back (no lyrics)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>其中 %n 首已在目标位置</source>
        <translation>
            <numerusform>%n already there</numerusform>
            <numerusform>%n already there</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>子文件夹里还有 %n 首歌曲</source>
        <translation>
            <numerusform>%n more song in sub-folders</numerusform>
            <numerusform>%n more songs in sub-folders</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>子文件夹里还有 %n 首以上的歌曲</source>
        <translation>
            <numerusform>More than %n song in sub-folders</numerusform>
            <numerusform>More than %n songs in sub-folders</numerusform>
        </translation>
    </message>
    <message>
        <source>列表现在只有这个文件夹本身的歌曲。包括子文件夹后，两侧都会重新读取（设置里也可以更改）。</source>
        <translation>The list holds only this folder&apos;s own songs. With sub-folders included, both sides are read again (the settings can change it too).</translation>
    </message>
    <message>
        <source>包括子文件夹</source>
        <translation>Include sub-folders</translation>
    </message>
    <message>
        <source>设备剩余空间未知</source>
        <translation>device: free space unknown</translation>
    </message>
    <message>
        <source>本地剩余空间未知</source>
        <translation>local folder: free space unknown</translation>
    </message>
    <message numerus="yes">
        <source>还剩约 %n 秒</source>
        <translation>
            <numerusform>about %n second left</numerusform>
            <numerusform>about %n seconds left</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>还剩约 %n 分钟</source>
        <translation>
            <numerusform>about %n minute left</numerusform>
            <numerusform>about %n minutes left</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>还剩约 %n 分 %1 秒</source>
        <translation>
            <numerusform>about %n min %1 s left</numerusform>
            <numerusform>about %n min %1 s left</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>还剩约 %n 小时 %1 分钟</source>
        <translation>
            <numerusform>about %n hour %1 min left</numerusform>
            <numerusform>about %n hours %1 min left</numerusform>
        </translation>
    </message>
    <message>
        <source>本地磁盘已满</source>
        <translation>the local disk is full</translation>
    </message>
    <message>
        <source>无法转换</source>
        <translation>could not be converted</translation>
    </message>
    <message>
        <source>照原样复制</source>
        <translation>copy as it is</translation>
    </message>
    <message>
        <source>无损歌曲转为 MP3（VBR 质量 %1）</source>
        <translation>lossless songs to MP3 (VBR quality %1)</translation>
    </message>
    <message>
        <source>无损歌曲转为 AAC（%1 kbit/s）</source>
        <translation>lossless songs to AAC (%1 kbit/s)</translation>
    </message>
    <message>
        <source>无损歌曲转为 Opus（%1 kbit/s）</source>
        <translation>lossless songs to Opus (%1 kbit/s)</translation>
    </message>
    <message>
        <source>，其他有损格式也转换</source>
        <translation>, other lossy formats too</translation>
    </message>
    <message>
        <source>%1：%2 首歌曲将被转换，所需空间是估计值。</source>
        <translation>%1: %2 songs will be converted; the room needed is an estimate.</translation>
    </message>
    <message>
        <source>正在转换 %1（已完成 %2 / %3）</source>
        <translation>Converting %1 (%2 of %3 done)</translation>
    </message>
    <message>
        <source>剩余时间约 %1:%2</source>
        <translation>About %1:%2 left</translation>
    </message>
</context>
<context>
    <name>TunebridgeClass</name>
    <message>
        <source>Tunebridge</source>
        <translation>Tunebridge</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>本地文件夹(&amp;L)…</source>
        <translation>&amp;Local folder…</translation>
    </message>
    <message>
        <source>设备文件夹(&amp;D)…</source>
        <translation>&amp;Device folder…</translation>
    </message>
    <message>
        <source>关于(&amp;A)…</source>
        <translation>&amp;About…</translation>
    </message>
    <message>
        <source>本地(&amp;L)…</source>
        <translation>&amp;Local…</translation>
    </message>
    <message>
        <source>设备(&amp;D)…</source>
        <translation>&amp;Device…</translation>
    </message>
    <message>
        <source>设置(&amp;S)…</source>
        <translation>&amp;Settings…</translation>
    </message>
    <message>
        <source>本地文件夹：</source>
        <translation>Local folder:</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>标题</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>艺术家</source>
        <translation>Artist</translation>
    </message>
    <message>
        <source>专辑</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>流派</source>
        <translation>Genre</translation>
    </message>
    <message>
        <source>年份</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>音轨号</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>设备文件夹：</source>
        <translation>Device folder:</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>打开文件夹(&amp;O)</source>
        <translation>&amp;Open folder</translation>
    </message>
    <message>
        <source>音乐(&amp;M)</source>
        <translation>&amp;Music</translation>
    </message>
    <message>
        <source>扫描重复音乐(&amp;D)</source>
        <translation>Scan for &amp;duplicate music</translation>
    </message>
    <message>
        <source>只列出设备上没有的本地歌曲，与搜索一起生效</source>
        <translation>List only the local songs that the device lacks, together with the search</translation>
    </message>
    <message>
        <source>只列出本地没有的设备歌曲，与搜索一起生效</source>
        <translation>List only the device&apos;s songs that the local folder lacks, together with the search</translation>
    </message>
    <message>
        <source>选择设备上没有的歌曲(&amp;S)</source>
        <translation>&amp;Select the songs the device lacks</translation>
    </message>
    <message>
        <source>选择本地没有的歌曲(&amp;E)</source>
        <translation>S&amp;elect the songs the local folder lacks</translation>
    </message>
    <message>
        <source>复制选中的音乐到设备(&amp;D)</source>
        <translation>Copy the selected music to the &amp;device</translation>
    </message>
    <message>
        <source>刷新列表(&amp;R)</source>
        <translation>&amp;Refresh list</translation>
    </message>
    <message>
        <source>只显示设备上没有的(&amp;O)</source>
        <translation>&amp;Only songs the device lacks</translation>
    </message>
    <message>
        <source>只显示本地没有的(&amp;K)</source>
        <translation>Only songs the local folder lac&amp;ks</translation>
    </message>
    <message>
        <source>复制选中的音乐到本地(&amp;L)</source>
        <translation>Copy the selected music to the &amp;local folder</translation>
    </message>
    <message>
        <source>刷新列表(&amp;E)</source>
        <translation>R&amp;efresh list</translation>
    </message>
</context>
</TS>
