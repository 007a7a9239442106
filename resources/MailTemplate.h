#pragma once

// Body of every system mail. The sender replaces the marker REPLACE with the
// HTML of the message; the template itself never changes.
inline constexpr char kMailHTML[] =
    R"html(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">
<html lang="en" xmlns="http://www.w3.org/1999/xhtml" xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width">
<meta http-equiv="X-UA-Compatible" content="IE=edge">
<meta name="x-apple-disable-message-reformatting">
<title>KB - Sistema online</title>
</head>
<body width="100%" style="margin: 0; padding: 0 !important; background-color: #ffffff;">
<center style="width: 100%; background-color: #ffffff;">
<div style="max-width: 700px; margin: 0 auto;">
<table role="presentation" cellspacing="0" cellpadding="0" border="0" width="100%" style="margin: auto;">
<tr>
<td style="background-color: #ffffff;">
<img src="https://www.ocelote.mx/correo/banner.png" width="800" height="289" alt="Ocelote" border="0" style="width: 100%; max-width: 800px; height: auto; display: block;">
</td>
</tr>
<tr>
<td style="background-color: #fabd04; padding: 10px; text-align: center;">
<a href="https://www.ocelote.mx" style="font-family: sans-serif; font-size: 18px; font-style: italic; color: #ffffff; text-decoration: none;">www.ocelote.mx</a>
</td>
</tr>
<tr>
<td style="padding: 20px; font-family: sans-serif; font-size: 15px; line-height: 20px; color: #555555;">
<p style="text-align: center;"> REPLACE </p>
<br>
<p style="text-align: center;">Favor de no contestar este correo, puesto que está configurado para no recibir respuestas.</p>
</td>
</tr>
<tr>
<td style="background-color: #d2d3d5; padding: 15px; font-family: sans-serif; font-size: 12px; line-height: 16px; color: #000000;">
<p style="text-align: center; margin: 0;">Proveedor Autorizado de Certificación. No. de autorización:&nbsp; 69135</p>
<p style="text-align: center; margin: 0;">Av. Insurgentes Sur 1602, Piso 4, Col. Crédito Constructor, Benito Juárez, C.P. 03940, Ciudad de México. Tel. 55 5000 6913</p>
</td>
</tr>
</table>
</div>
</center>
</body>
</html>
)html";
